#include "PrivateBus.h"

#include "platform/linux/display/DesktopDisplayPower.h"

#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>

namespace quillfern::platform::display {
namespace {

using quillfern::testing::waitUntil;

// GNOME's display configuration service, as far as power saving goes.
class MutterDisplayConfig : public QObject {
    Q_OBJECT

public:
    int powerSaveMode = 0;
    // Counts writes that arrive through the adaptor; a test that assigns powerSaveMode directly
    // leaves it unchanged.
    int writes = 0;
};

// QtDBus finds this adaptor as a child of the registered object and turns remote reads and writes
// of PowerSaveMode into calls of the two accessors below.
class MutterPowerSaveAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.Mutter.DisplayConfig")
    Q_PROPERTY(int PowerSaveMode READ powerSaveMode WRITE setPowerSaveMode)

public:
    explicit MutterPowerSaveAdaptor(MutterDisplayConfig *config)
        : QDBusAbstractAdaptor(config)
        , m_config(config)
    {
    }

    int powerSaveMode() const { return m_config->powerSaveMode; }
    void setPowerSaveMode(int mode)
    {
        m_config->powerSaveMode = mode;
        ++m_config->writes;
    }

private:
    MutterDisplayConfig *m_config;
};

// Plasma's global shortcuts, through which its power management is asked.
class PlasmaShortcuts : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kglobalaccel.Component")

public:
    QStringList invoked;

public Q_SLOTS:
    void invokeShortcut(const QString &name) { invoked << name; }
};

// Plasma's power management, as far as waking the screens goes.
class PlasmaPowerManagement : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.Solid.PowerManagement")

public:
    int wakeups = 0;

public Q_SLOTS:
    void wakeup() { ++wakeups; }
};

class DesktopDisplayPowerTest : public quillfern::testing::PrivateBusTest {};

TEST_F(DesktopDisplayPowerTest, GnomeSwitchesBetweenOnAndOff)
{
    MutterDisplayConfig config;
    // Owned by config through the QObject parent, so it needs no delete.
    new MutterPowerSaveAdaptor(&config);
    ASSERT_TRUE(standInBus->registerObject(QStringLiteral("/org/gnome/Mutter/DisplayConfig"), &config,
                                           QDBusConnection::ExportAdaptors));
    ASSERT_TRUE(standInBus->registerService(QStringLiteral("org.gnome.Mutter.DisplayConfig")));
    DesktopDisplayPower power(*clientBus);

    power.toggleDisplaySleep();
    ASSERT_TRUE(waitUntil([&] { return config.writes == 1; }));
    EXPECT_EQ(config.powerSaveMode, 3);

    power.toggleDisplaySleep();
    // The count, not the mode, marks the end of the wait, so a write that repeats the old mode
    // would be noticed as well.
    ASSERT_TRUE(waitUntil([&] { return config.writes == 2; }));
    EXPECT_EQ(config.powerSaveMode, 0);

    // Standby counts as asleep: the next toggle wakes.
    config.powerSaveMode = 1;
    power.toggleDisplaySleep();
    ASSERT_TRUE(waitUntil([&] { return config.writes == 3; }));
    EXPECT_EQ(config.powerSaveMode, 0);
}

// Plasma's "Turn Off Screen" only turns off, and nothing tells whether the
// screens are off: each toggle after one that turned them off wakes them.
TEST_F(DesktopDisplayPowerTest, PlasmaIsAskedToTurnTheScreenOffThenToWakeIt)
{
    PlasmaShortcuts shortcuts;
    ASSERT_TRUE(standInBus->registerObject(QStringLiteral("/component/org_kde_powerdevil"), &shortcuts,
                                           QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(standInBus->registerService(QStringLiteral("org.kde.kglobalaccel")));
    PlasmaPowerManagement powerManagement;
    ASSERT_TRUE(standInBus->registerObject(QStringLiteral("/org/kde/Solid/PowerManagement"), &powerManagement,
                                           QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(standInBus->registerService(QStringLiteral("org.kde.Solid.PowerManagement")));
    DesktopDisplayPower power(*clientBus);

    power.toggleDisplaySleep();
    ASSERT_TRUE(waitUntil([&] { return !shortcuts.invoked.isEmpty(); }));
    EXPECT_EQ(shortcuts.invoked, QStringList{QStringLiteral("Turn Off Screen")});

    power.toggleDisplaySleep();
    ASSERT_TRUE(waitUntil([&] { return powerManagement.wakeups == 1; }));
    EXPECT_EQ(shortcuts.invoked.size(), 1);

    power.toggleDisplaySleep();
    ASSERT_TRUE(waitUntil([&] { return shortcuts.invoked.size() == 2; }));
    EXPECT_EQ(powerManagement.wakeups, 1);
}

// Plasma's shortcuts answer before its power management has registered its
// own, as at the start of a session: the toggle that asked too early turned
// nothing off, so the next one asks to turn off again rather than to wake.
TEST_F(DesktopDisplayPowerTest, APlasmaCallThatFailedLeavesTheScreensCountedAsOn)
{
    ASSERT_TRUE(standInBus->registerService(QStringLiteral("org.kde.kglobalaccel")));
    PlasmaPowerManagement powerManagement;
    ASSERT_TRUE(standInBus->registerObject(QStringLiteral("/org/kde/Solid/PowerManagement"), &powerManagement,
                                           QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(standInBus->registerService(QStringLiteral("org.kde.Solid.PowerManagement")));
    DesktopDisplayPower power(*clientBus);

    power.toggleDisplaySleep();
    // Answered after the toggle's refusal, which has reached the desktop by then.
    QDBusPendingCallWatcher ping(clientBus->asyncCall(
        QDBusMessage::createMethodCall(standInBus->baseService(), QStringLiteral("/"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"))));
    bool answered = false;
    QObject::connect(&ping, &QDBusPendingCallWatcher::finished, [&answered] { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }));

    PlasmaShortcuts shortcuts;
    ASSERT_TRUE(standInBus->registerObject(QStringLiteral("/component/org_kde_powerdevil"), &shortcuts,
                                           QDBusConnection::ExportAllSlots));
    power.toggleDisplaySleep();
    ASSERT_TRUE(waitUntil([&] { return !shortcuts.invoked.isEmpty() || powerManagement.wakeups > 0; }));
    EXPECT_EQ(shortcuts.invoked, QStringList{QStringLiteral("Turn Off Screen")});
    EXPECT_EQ(powerManagement.wakeups, 0);
}

TEST_F(DesktopDisplayPowerTest, OtherDesktopsAreLeftAlone)
{
    MutterDisplayConfig config;
    new MutterPowerSaveAdaptor(&config);
    // The object exists but nobody owns the name: not a GNOME session.
    ASSERT_TRUE(standInBus->registerObject(QStringLiteral("/org/gnome/Mutter/DisplayConfig"), &config,
                                           QDBusConnection::ExportAdaptors));
    DesktopDisplayPower power(*clientBus);

    power.toggleDisplaySleep();
    // Passing takes the full five seconds, because the absence of a write shows only after a late
    // one had time to arrive.
    EXPECT_FALSE(waitUntil([&] { return config.writes > 0; }, std::chrono::seconds(5)));
}

} // namespace
} // namespace quillfern::platform::display

#include "DesktopDisplayPowerTest.moc"
