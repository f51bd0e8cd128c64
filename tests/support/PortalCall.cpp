#include "PortalCall.h"

#include <QLocale>
#include <QVariantMap>

namespace quillfern::testing {

namespace {

const QString remoteDesktopInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");

QString describeValue(const QVariant &value)
{
    switch (value.metaType().id()) {
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QStringList entries;
        for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
            entries << entry.key() + QLatin1Char(':') + describeValue(entry.value());
        }
        return QLatin1Char('{') + entries.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant &item : value.toList()) {
            items << describeValue(item);
        }
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    case QMetaType::QString:
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
            return value.value<QDBusObjectPath>().path();
        }
        return value.toString();
    }
}

// Session handles say nothing a test compares, and empty options are the
// usual case.
bool isLeftOut(const QVariant &argument)
{
    return argument.metaType() == QMetaType::fromType<QDBusObjectPath>()
           || (argument.metaType().id() == QMetaType::QVariantMap && argument.toMap().isEmpty());
}

} // namespace

QString describe(const PortalCall &call)
{
    QStringList words;
    words << (call.interface.isEmpty() || call.interface == remoteDesktopInterface
                  ? call.member
                  : call.interface.section(QLatin1Char('.'), -1) + QLatin1Char('.') + call.member);
    for (const QVariant &argument : call.arguments) {
        if (!isLeftOut(argument)) {
            words << describeValue(argument);
        }
    }
    if (!call.error.isEmpty()) {
        words << QStringLiteral("->") << call.error.section(QLatin1Char('.'), -1);
    }
    return words.join(QLatin1Char(' '));
}

QStringList describe(const QList<PortalCall> &calls)
{
    QStringList lines;
    lines.reserve(calls.size());
    for (const PortalCall &call : calls) {
        lines << describe(call);
    }
    return lines;
}

} // namespace quillfern::testing
