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
    // Not waited for: a hung notification service must not hold up the
    // start, nor a phone's admission.
    return bus.send(call);
}

} // namespace quillfern::ui
