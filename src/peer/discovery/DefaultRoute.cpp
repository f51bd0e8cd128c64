#include "peer/discovery/DefaultRoute.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace quillfern::peer {
namespace {

// Columns of /proc/net/route: Iface Destination Gateway Flags RefCnt Use
// Metric Mask MTU Window IRTT.
constexpr qsizetype interfaceColumn = 0;
constexpr qsizetype destinationColumn = 1;
constexpr qsizetype metricColumn = 6;
constexpr qsizetype maskColumn = 7;

struct Route {
    QString interfaceName;
    quint32 metric = 0;
};

std::optional<Route> defaultRouteOn(const QByteArray &line)
{
    const QList<QByteArray> columns = line.simplified().split(' ');
    if (columns.size() <= maskColumn) {
        return std::nullopt;
    }
    bool destinationValid = false;
    bool metricValid = false;
    bool maskValid = false;
    const quint32 destination = columns[destinationColumn].toUInt(&destinationValid, 16);
    const quint32 metric = columns[metricColumn].toUInt(&metricValid, 10);
    const quint32 mask = columns[maskColumn].toUInt(&maskValid, 16);
    if (!destinationValid || !metricValid || !maskValid) {
        return std::nullopt;
    }
    if (destination != 0 || mask != 0) {
        return std::nullopt;
    }
    return Route{QString::fromLocal8Bit(columns[interfaceColumn]), metric};
}

} // namespace

std::optional<QString> defaultRouteInterfaceIn(QByteArrayView routeTable)
{
    std::optional<Route> best;
    const QList<QByteArray> lines = routeTable.toByteArray().split('\n');
    // The first line names the columns.
    for (qsizetype index = 1; index < lines.size(); ++index) {
        const std::optional<Route> route = defaultRouteOn(lines[index]);
        if (route && (!best || route->metric < best->metric)) {
            best = route;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return best->interfaceName;
}

std::optional<QString> defaultRouteInterface(const QString &routeTablePath)
{
    QFile table(routeTablePath);
    if (!table.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    return defaultRouteInterfaceIn(table.readAll());
}

} // namespace quillfern::peer
