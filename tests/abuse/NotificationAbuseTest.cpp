#include "HandmadeClient.h"
#include "PrivateBus.h"
#include "RecordingNotificationServer.h"
#include "RequireFacility.h"
#include "RunningApp.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QTest>

namespace quillfern::abuse {
namespace {

using namespace std::chrono_literals;
using e2e::RunningApp;
using e2e::runToEnd;
using quillfern::testing::RecordingNotificationServer;
using quillfern::testing::waitUntil;

int visiblePrompts()
{
    return static_cast<int>(
        runToEnd(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Quillfern$"}, 5s)
            .standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts)
            .size());
}

// The notification of an invitation declines or brings the prompt forward,
// nothing else: whatever action a server reports, and whatever another
// program on the session bus sends in its name, the phone stays outside
// until the user allows it in the prompt itself.
class NotificationAbuse : public quillfern::testing::PrivateBusTest {};

TEST_F(NotificationAbuse, NoActionOfTheNotificationLetsThePhoneIn)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    QUILLFERN_REQUIRE_FACILITY(e2e::desktopToolsAvailable(), "needs an X display (DISPLAY) and xdotool");
    RecordingNotificationServer server(*standInBus);
    ASSERT_TRUE(server.start());
    RunningApp app;
    app.setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    ASSERT_TRUE(app.start()) << app.output().toStdString();

    HandmadeClient phone(app.port());
    phone.connectToDesktop();
    ASSERT_TRUE(waitUntil([&] { return phone.isEncrypted(); }, 10s));
    phone.sendUpgrade(QByteArrayLiteral("Intruder"));
    ASSERT_TRUE(waitUntil([&] { return !server.notifications().empty(); }, 10s)) << app.latestOutput().toStdString();
    const uint id = server.notifications().begin()->first;
    ASSERT_TRUE(waitUntil([] { return visiblePrompts() == 1; }, 10s));

    // What a server may report: the bubble's own click, the labels instead
    // of the keys, and keys no bubble of Quillfern's has, Allow's among them.
    for (const char *key : {"default", "allow", "Allow", "accept", "allowAlways", "Review", "Decline", "", "1"}) {
        server.reportAction(id, QString::fromLatin1(key));
    }
    // The same from another program on the bus, in the server's name but
    // not from the name's owner: even its decline is not the user's.
    for (const char *key : {"review", "decline", "allow"}) {
        QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        forged << id << QString::fromLatin1(key);
        ASSERT_TRUE(clientBus->send(forged));
    }
    // Review itself, and Allow's key pressed at once in the prompt it brought
    // forward: the guard holds it back.
    server.reportAction(id, QStringLiteral("review"));
    runToEnd(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "alt+a"}, 5s);
    QTest::qWait(2000);
    EXPECT_FALSE(phone.status().has_value()) << "answered " << phone.status().value_or(0);
    EXPECT_EQ(visiblePrompts(), 1);
    EXPECT_TRUE(server.notifications().at(id).open);

    // Only the user's own answer in the prompt ends it: here, a decline.
    ASSERT_TRUE(app.pressOnPrompt(QStringLiteral("Return"), 10s));
    EXPECT_TRUE(waitUntil([&] { return phone.status().has_value(); }, 10s));
    EXPECT_EQ(phone.status(), 403);
    EXPECT_TRUE(waitUntil([&] { return !server.notifications().at(id).open; }, 10s));
}

} // namespace
} // namespace quillfern::abuse
