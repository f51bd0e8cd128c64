#include "PrivateBus.h"
#include "RecordingNotificationServer.h"
#include "RequireFacility.h"
#include "RunningApp.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <optional>

namespace quillfern::e2e {
namespace {

using namespace std::chrono_literals;
using quillfern::testing::RecordingNotificationServer;
using quillfern::testing::waitUntil;

// The prompts on the screen, by window.
QStringList promptWindows()
{
    return runToEnd(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Quillfern$"}, 5s)
        .standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString focusedWindow()
{
    return runToEnd(QStringLiteral("xdotool"), {"getwindowfocus"}, 5s).standardOutput.trimmed();
}

// The real binary on a session bus of the test's own, where the test is the
// desktop's notification server and acts on its bubbles as the user would.
class NotificationEndToEndTest : public quillfern::testing::PrivateBusTest {
protected:
    void SetUp() override
    {
        PrivateBusTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        QUILLFERN_REQUIRE_FACILITY(desktopToolsAvailable(), "needs an X display (DISPLAY) and xdotool");
        server.emplace(*standInBus);
        ASSERT_TRUE(server->start());
        app.setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        ASSERT_TRUE(app.start()) << app.output().toStdString();
    }

    void TearDown() override
    {
        phone.kill();
        phone.waitForFinished();
        server.reset();
        PrivateBusTest::TearDown();
    }

    // A phone asks to join; the number of its notification, once there.
    std::optional<uint> phoneAsks()
    {
        phone.setProcessChannelMode(QProcess::SeparateChannels);
        phone.start(
            QStringLiteral(QUILLFERN_REMOTE_PATH),
            {"--host", "127.0.0.1", "--port", QString::number(app.port()), "--name", "Pixel Seven", "--timeout", "30"});
        if (!phone.waitForStarted()) {
            return std::nullopt;
        }
        std::optional<uint> shown;
        waitUntil(
            [&] {
                for (const auto &[id, notification] : server->notifications()) {
                    if (notification.open) {
                        shown = id;
                    }
                }
                return shown.has_value();
            },
            20s);
        return shown;
    }

    bool isOpen(uint id) const { return server->notifications().at(id).open; }

    RunningApp app;
    std::optional<RecordingNotificationServer> server;
    QProcess phone;
};

TEST_F(NotificationEndToEndTest, NamesThePhoneOffersDeclineAndReviewAndDeclineAnswers403)
{
    const std::optional<uint> id = phoneAsks();
    ASSERT_TRUE(id) << app.latestOutput().toStdString();
    EXPECT_EQ(server->notifications().size(), 1u);
    const RecordingNotificationServer::Notification &shown = server->notifications().at(*id);
    EXPECT_EQ(shown.actions, (QStringList{QStringLiteral("decline"), QStringLiteral("Decline"),
                                          QStringLiteral("review"), QStringLiteral("Review")}));
    EXPECT_TRUE(shown.summary.contains(QStringLiteral("Pixel Seven"))) << shown.summary.toStdString();
    EXPECT_TRUE(shown.body.contains(QStringLiteral("127.0.0.1"))) << shown.body.toStdString();
    EXPECT_TRUE(waitUntil([] { return promptWindows().size() == 1; }, 10s));

    server->invoke(*id, QStringLiteral("decline"), QString());
    ASSERT_TRUE(phone.waitForFinished(20000));
    EXPECT_EQ(phone.exitCode(), 5) << phone.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([] { return promptWindows().isEmpty(); }, 10s));
}

// Review puts the prompt in front with the keyboard: the user's Alt+A then
// goes to it without anyone focusing it, once its guard has passed.
TEST_F(NotificationEndToEndTest, ReviewBringsThePromptForwardWhereAllowWorksAfterItsGuard)
{
    const std::optional<uint> id = phoneAsks();
    ASSERT_TRUE(id) << app.latestOutput().toStdString();
    ASSERT_TRUE(waitUntil([] { return promptWindows().size() == 1; }, 10s));
    const QString prompt = promptWindows().constFirst().trimmed();
    EXPECT_NE(focusedWindow(), prompt);

    server->invoke(*id, QStringLiteral("review"), QStringLiteral("token-from-the-server"));
    EXPECT_TRUE(waitUntil([&] { return focusedWindow() == prompt; }, 10s)) << focusedWindow().toStdString();
    QTest::qWait(1500);
    ASSERT_EQ(runToEnd(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "alt+a"}, 5s).exitCode, 0);
    QString said;
    waitUntil(
        [&] {
            said += QString::fromUtf8(phone.readAllStandardError());
            return said.contains(QStringLiteral("accepted"));
        },
        10s);
    EXPECT_TRUE(said.contains(QStringLiteral("accepted"))) << said.toStdString();
}

TEST_F(NotificationEndToEndTest, APhoneThatGivesUpTakesItsNotificationAlong)
{
    const std::optional<uint> id = phoneAsks();
    ASSERT_TRUE(id) << app.latestOutput().toStdString();
    ASSERT_TRUE(waitUntil([] { return promptWindows().size() == 1; }, 10s));
    phone.kill();
    phone.waitForFinished();
    EXPECT_TRUE(waitUntil([&] { return !isOpen(*id); }, 20s));
    EXPECT_TRUE(waitUntil([] { return promptWindows().isEmpty(); }, 10s));
}

// No notification server on the bus: the prompt goes on alone.
TEST(NotificationlessEndToEnd, WithoutANotificationServerThePromptAloneAsks)
{
    QUILLFERN_REQUIRE_FACILITY(desktopToolsAvailable(), "needs an X display (DISPLAY) and xdotool");
    RunningApp app;
    app.setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    QProcess phone;
    phone.start(QStringLiteral(QUILLFERN_REMOTE_PATH),
                {"--host", "127.0.0.1", "--port", QString::number(app.port()), "--name", "Quiet", "--timeout", "30"});
    ASSERT_TRUE(phone.waitForStarted());
    ASSERT_TRUE(app.pressOnPrompt(QStringLiteral("alt+a"), 20s)) << app.output().toStdString();
    phone.closeWriteChannel();
    ASSERT_TRUE(phone.waitForFinished(30000));
    EXPECT_EQ(phone.exitCode(), 0) << phone.readAllStandardError().toStdString();
}

} // namespace
} // namespace quillfern::e2e
