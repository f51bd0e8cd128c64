#include "platform/linux/display/DesktopDisplayPower.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace quillfern::platform::display {

namespace {

const QString gnomeService = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString gnomePath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString powerSaveMode = QStringLiteral("PowerSaveMode");
// Mutter's modes: 0 is on, 3 is off; 1 and 2 (standby, suspend) are asleep too.
constexpr int displayOn = 0;
constexpr int displayOff = 3;

const QString plasmaService = QStringLiteral("org.kde.kglobalaccel");
const QString plasmaPath = QStringLiteral("/component/org_kde_powerdevil");
// Plasma's power management, whose wakeup() turns the screens on.
const QString powerManagementService = QStringLiteral("org.kde.Solid.PowerManagement");
const QString powerManagementPath = QStringLiteral("/org/kde/Solid/PowerManagement");

} // namespace

DesktopDisplayPower::DesktopDisplayPower(QDBusConnection sessionBus)
    : m_bus(std::move(sessionBus))
{
}

void DesktopDisplayPower::toggleDisplaySleep()
{
    if (!m_bus.isConnected()) {
        return;
    }
    QDBusConnectionInterface *names = m_bus.interface();
    if (names && names->isServiceRegistered(gnomeService)) {
        toggleGnomePowerSave();
    } else if (names && names->isServiceRegistered(plasmaService)) {
        togglePlasmaScreens();
    }
}

// Counted as done when asked, so that a toggle right after one still in
// flight does the opposite; a call Plasma refused changed nothing, so the
// count goes back unless another toggle has moved it since.
void DesktopDisplayPower::togglePlasmaScreens()
{
    const bool turningOff = !m_plasmaTurnedOff;
    const QDBusMessage call = turningOff
                                  ? QDBusMessage::createMethodCall(plasmaService, plasmaPath,
                                                                   QStringLiteral("org.kde.kglobalaccel.Component"),
                                                                   QStringLiteral("invokeShortcut"))
                                        << QStringLiteral("Turn Off Screen")
                                  : QDBusMessage::createMethodCall(powerManagementService, powerManagementPath,
                                                                   powerManagementService, QStringLiteral("wakeup"));
    m_plasmaTurnedOff = turningOff;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), &m_calls);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, turningOff](QDBusPendingCallWatcher *finished) {
                         finished->deleteLater();
                         if (finished->isError() && m_plasmaTurnedOff == turningOff) {
                             m_plasmaTurnedOff = !turningOff;
                         }
                     });
}

void DesktopDisplayPower::toggleGnomePowerSave()
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(gnomeService, gnomePath, propertiesInterface, QStringLiteral("Get"));
    get << gnomeService << powerSaveMode;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, watcher, [bus = m_bus](QDBusPendingCallWatcher *call) mutable {
            call->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *call;
            if (reply.isError()) {
                return;
            }
            const int mode = reply.value().variant().toInt() == displayOn ? displayOff : displayOn;
            QDBusMessage set =
                QDBusMessage::createMethodCall(gnomeService, gnomePath, propertiesInterface, QStringLiteral("Set"));
            set << gnomeService << powerSaveMode << QVariant::fromValue(QDBusVariant(mode));
            bus.asyncCall(set);
        });
}

} // namespace quillfern::platform::display
