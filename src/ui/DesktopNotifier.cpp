#include "ui/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace quillfern::ui {

bool DesktopNotifier::notify(const QString &summary, const QString &body) const
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Bodies may carry markup on some servers: the texts are escaped so that
    // a path such as /dev/uinput reads as written.
    call << QStringLiteral("Quillfern") << uint{0} << QStringLiteral("quillfern") << summary << body.toHtmlEscaped()
         << QStringList() << QVariantMap() << int{-1};
    // Bounded, so that a hung notification service cannot hold up the start.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace quillfern::ui
