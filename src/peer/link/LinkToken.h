#pragma once

#include <QByteArray>

namespace quillfern::peer {

// What an event-stream link's phone shows with every batch it POSTs: 32
// bytes from the system's random source in base64url without padding, 43
// characters. Whoever holds it speaks as that phone, so it is given once,
// on the admitted stream, never logged, and dies with its link.
QByteArray newLinkToken();

} // namespace quillfern::peer
