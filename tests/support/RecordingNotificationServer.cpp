#include "RecordingNotificationServer.h"

namespace quillfern::testing {

namespace {

const QString serverService = QStringLiteral("org.freedesktop.Notifications");
const QString serverPath = QStringLiteral("/org/freedesktop/Notifications");

// The reasons NotificationClosed gives.
constexpr uint dismissedByTheUser = 2;
constexpr uint closedByCloseNotification = 3;

} // namespace

RecordingNotificationServer::RecordingNotificationServer(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

RecordingNotificationServer::~RecordingNotificationServer()
{
    m_bus.unregisterObject(serverPath);
    m_bus.unregisterService(serverService);
}

bool RecordingNotificationServer::start()
{
    return m_bus.registerObject(serverPath, this, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
           && m_bus.registerService(serverService);
}

QStringList RecordingNotificationServer::GetCapabilities()
{
    return {QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("persistence")};
}

uint RecordingNotificationServer::Notify(const QString &appName, uint replacesId, const QString &appIcon,
                                         const QString &summary, const QString &body, const QStringList &actions,
                                         const QVariantMap &hints, int expireTimeout)
{
    Q_UNUSED(appIcon);
    const uint id = replacesId != 0 && m_notifications.contains(replacesId) ? replacesId : ++m_lastId;
    m_notifications[id] = {appName, summary, body, actions, hints, expireTimeout, true};
    return id;
}

void RecordingNotificationServer::CloseNotification(uint id)
{
    close(id, closedByCloseNotification);
}

QString RecordingNotificationServer::GetServerInformation(QString &vendor, QString &version, QString &specVersion)
{
    vendor = QStringLiteral("Quillfern tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("recording notification server");
}

void RecordingNotificationServer::invoke(uint id, const QString &key, const QString &activationToken)
{
    if (!activationToken.isEmpty()) {
        emit ActivationToken(id, activationToken);
    }
    emit ActionInvoked(id, key);
    close(id, dismissedByTheUser);
}

void RecordingNotificationServer::dismiss(uint id)
{
    close(id, dismissedByTheUser);
}

void RecordingNotificationServer::close(uint id, uint reason)
{
    const auto found = m_notifications.find(id);
    if (found == m_notifications.end() || !found->second.open) {
        return;
    }
    found->second.open = false;
    emit NotificationClosed(id, reason);
}

} // namespace quillfern::testing
