#include "RequireFacility.h"
#include "RunningApp.h"
#include "WaitUntil.h"
#include "WaylandDesktop.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace quillfern::e2e {
namespace {

using namespace std::chrono_literals;

// The real binary on a Wayland session whose desktop offers the portal: its
// prompt still shows on the test's X display, where the test answers it,
// while its input goes to the Wayland desktop through the portal.
class PortalEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(desktopToolsAvailable(), "needs an X display (DISPLAY) and xdotool for the prompt");
        QString failure;
        const bool started = desktop.start(&failure);
        QUILLFERN_REQUIRE_FACILITY(started, ("a headless GNOME desktop with the portal: " + failure).toStdString());
        watcher.emplace(desktop);
        ASSERT_TRUE(watcher->waitUntilReady(30s)) << watcher->lines().join(QLatin1Char('\n')).toStdString();

        // The application's own windows stay on X; only its input takes the
        // Wayland session's way.
        for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"}) {
            app.setEnvironment(QString::fromLatin1(name), desktop.value(QString::fromLatin1(name)));
        }
        app.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), QString());
    }

    void runRemote(const QStringList &events)
    {
        QProcess remote;
        remote.start(QStringLiteral(QUILLFERN_REMOTE_PATH),
                     QStringList{"--host", "127.0.0.1", "--port", QString::number(app.port()), "--name",
                                 "Wayland phone", "--timeout", "30"}
                         + events);
        ASSERT_TRUE(remote.waitForStarted());
        ASSERT_TRUE(app.pressOnPrompt(QStringLiteral("alt+a"), 20s)) << app.output().toStdString();
        ASSERT_TRUE(remote.waitForFinished(40000));
        EXPECT_EQ(remote.exitCode(), 0) << remote.readAllStandardError().toStdString();
    }

    WaylandDesktop desktop;
    std::optional<PointerWatcher> watcher;
    RunningApp app;
};

TEST_F(PortalEndToEndTest, APhonesMovesAndClicksLandInAWaylandWindow)
{
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    EXPECT_TRUE(quillfern::testing::waitUntil(
        [&] {
            return app.latestOutput().contains(QLatin1String("input goes through the desktop's remote-desktop portal"));
        },
        10s))
        << app.output().toStdString();
    // The desktop asked its user once, at start; input before its answer
    // is dropped, so the phone waits for it.
    ASSERT_TRUE(quillfern::testing::waitUntil(
        [&] { return app.latestOutput().contains(QLatin1String("the desktop allowed remote control")); }, 30s))
        << app.latestOutput().toStdString();
    EXPECT_EQ(desktop.approvals(), 1);

    const qsizetype before = watcher->lines().size();
    // A move, so that the window has the pointer, a click where it is, then
    // moves and a second click: the second lands as far from the first as
    // the phone moved, at half its deltas, whatever the pointer's start.
    ASSERT_NO_FATAL_FAILURE(runRemote({"move", "4", "4", "click", "move", "40", "20", "move", "2", "2", "click"}));
    const auto first = watcher->waitForPress(QStringLiteral("left"), before, 20s);
    ASSERT_TRUE(first.has_value()) << watcher->lines().mid(before).join(QLatin1Char('\n')).toStdString();
    const qsizetype afterFirst =
        watcher->lines().indexOf(QStringLiteral("press left %1 %2").arg(first->x()).arg(first->y()), before) + 1;
    const auto second = watcher->waitForPress(QStringLiteral("left"), afterFirst, 20s);
    ASSERT_TRUE(second.has_value()) << watcher->lines().mid(before).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(*second - *first, QPointF(21, 11)) << watcher->lines().mid(before).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(desktop.approvals(), 1) << "the desktop asked again";
}

} // namespace
} // namespace quillfern::e2e
