#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quillfern::peer {

// The interface of the IPv4 default route with the lowest metric, read from
// a routing table in the format of /proc/net/route; the first such route wins
// a tie. Lines that do not parse are skipped, since the kernel's format is the
// only writer and a damaged line says nothing about the others.
std::optional<QString> defaultRouteInterfaceIn(QByteArrayView routeTable);

// The same, for the routing table at `routeTablePath`; nothing when it
// cannot be read.
std::optional<QString> defaultRouteInterface(const QString &routeTablePath = QStringLiteral("/proc/net/route"));

} // namespace quillfern::peer
