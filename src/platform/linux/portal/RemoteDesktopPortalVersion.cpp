#include "platform/linux/portal/RemoteDesktopPortalVersion.h"

#include "platform/linux/portal/PortalNames.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace quillfern::platform::portal {

namespace {

// Long enough for the bus to start a portal that is not running yet.
constexpr int startTimeoutMs = 5000;

} // namespace

unsigned readRemoteDesktopPortalVersion(const QDBusConnection &bus)
{
    if (!bus.isConnected()) {
        return 0;
    }
    QDBusMessage get =
        QDBusMessage::createMethodCall(QString::fromLatin1(names::service), QString::fromLatin1(names::objectPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get.setArguments({QString::fromLatin1(names::remoteDesktop), QStringLiteral("version")});
    const QDBusMessage reply = bus.call(get, QDBus::Block, startTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
        return 0;
    }
    return reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt();
}

} // namespace quillfern::platform::portal
