#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace quillfern::peer {

// `bytes` random bytes from the system's generator, as unpadded base64url:
// safe in a URL fragment, a query and a JSON string alike.
QByteArray randomSecretText(int bytes);

// Compares two secrets in time that depends on their lengths alone, so how
// long a wrong guess takes tells nothing about how close it came.
bool equalInConstantTime(QByteArrayView a, QByteArrayView b);

} // namespace quillfern::peer
