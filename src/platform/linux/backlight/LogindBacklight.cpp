#include "platform/linux/backlight/LogindBacklight.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QLoggingCategory>

#include <utility>

namespace quillfern::platform::backlight {

namespace {

Q_LOGGING_CATEGORY(logindLog, "quillfern.backlight")

} // namespace

LogindBacklight::LogindBacklight(QDBusConnection bus)
    : m_bus(std::move(bus))
{
}

void LogindBacklight::setBrightness(const QString &device, std::uint32_t value)
{
    if (!m_bus.isConnected()) {
        qCWarning(logindLog, "cannot set backlight %s: no system bus", qUtf8Printable(device));
        return;
    }
    // "auto" is logind's name for the session this process belongs to.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1/session/auto"),
        QStringLiteral("org.freedesktop.login1.Session"), QStringLiteral("SetBrightness"));
    call << QStringLiteral("backlight") << device << static_cast<quint32>(value);
    // The reply only matters when it is an error, which is logged: the level
    // the phone reads back shows the outcome either way.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [device](QDBusPendingCallWatcher *finished) {
        if (finished->isError()) {
            qCWarning(logindLog, "logind did not set backlight %s: %s", qUtf8Printable(device),
                      qUtf8Printable(finished->error().message()));
        }
        finished->deleteLater();
    });
}

} // namespace quillfern::platform::backlight
