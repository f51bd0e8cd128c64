#pragma once

#include <QHostAddress>
#include <QString>

namespace quillfern::peer {

// The address as a person reads it: a dual-stack socket reports IPv4 peers
// as ::ffff:a.b.c.d, which is shown as plain a.b.c.d.
QString peerAddressText(const QHostAddress &address);

} // namespace quillfern::peer
