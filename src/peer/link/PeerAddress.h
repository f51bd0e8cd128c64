#pragma once

#include <QHostAddress>
#include <QString>

namespace quillfern::peer {

// The address itself: a dual-stack socket reports IPv4 peers as
// ::ffff:a.b.c.d, which is the IPv4 address a.b.c.d.
QHostAddress plainAddress(const QHostAddress &address);

// The address as a person reads it, IPv4 peers in plain dotted form.
QString peerAddressText(const QHostAddress &address);

} // namespace quillfern::peer
