#include "RecordingTrayHost.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>

namespace quillfern::testing {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

} // namespace

RecordingTrayHost::RecordingTrayHost(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

RecordingTrayHost::~RecordingTrayHost()
{
    m_bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    m_bus.unregisterService(watcherService);
}

bool RecordingTrayHost::start()
{
    return m_bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                    | QDBusConnection::ExportAllProperties)
           && m_bus.registerService(watcherService);
}

void RecordingTrayHost::RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message)
{
    // The protocol lets an item name only its object path; the bus name is
    // then the caller's.
    const QString item = service.startsWith(QLatin1Char('/')) ? message.service() + service : service;
    m_items << item;
    emit StatusNotifierItemRegistered(item);
}

void RecordingTrayHost::RegisterStatusNotifierHost(const QString &service)
{
    Q_UNUSED(service);
    emit StatusNotifierHostRegistered();
}

QVariant RecordingTrayHost::itemProperty(const QString &item, const QString &name) const
{
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    const QString service = slash < 0 ? item : item.left(slash);
    const QString path = slash < 0 ? QStringLiteral("/StatusNotifierItem") : item.mid(slash);
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.kde.StatusNotifierItem") << name;
    const QDBusMessage reply = m_bus.call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return {};
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

} // namespace quillfern::testing
