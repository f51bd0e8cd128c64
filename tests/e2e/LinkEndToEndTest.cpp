/*
 * Runs the real application against client programs on an X desktop and checks what its user would
 * notice: the pointer, the keymap, the volume, and the replies and exit codes the clients report.
 * A test starts a client, answers the prompt this raises with a key press, and lets the client end
 * before it looks at the results, since input could still be on its way until then. The fixture
 * starts the application anew for each test, so no approval is pending from the test before.
 */
#include "PhoneClient.h"
#include "RequireFacility.h"
#include "RunningApp.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace quillfern::e2e {
namespace {

using namespace std::chrono_literals;
using quillfern::testing::ClientProcess;
using quillfern::testing::wsClientScript;

class LinkEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(desktopToolsAvailable(), "needs an X display (DISPLAY) and xdotool");
        ASSERT_TRUE(app.start()) << app.output().toStdString();
    }

    // Starts quillfern-remote against the running application.
    void startRemote(QProcess &remote, const QStringList &events)
    {
        // Returns once the program runs, while its request to join may still be waiting at the
        // prompt; the caller has to answer that before it waits for the end.
        remote.start(QStringLiteral(QUILLFERN_REMOTE_PATH),
                     QStringList{"--host", "127.0.0.1", "--port", QString::number(app.port()), "--name", "e2e phone",
                                 "--timeout", "30"}
                         + events);
        ASSERT_TRUE(remote.waitForStarted());
    }

    RunningApp app;
};

TEST_F(LinkEndToEndTest, ApprovedRemoteMovesThePointer)
{
    // A known starting point, so that the position at the end can be compared exactly.
    ASSERT_EQ(runToEnd(QStringLiteral("xdotool"), {"mousemove", "100", "100"}, 5s).exitCode, 0);
    QProcess remote;
    startRemote(remote, {"move", "40", "20", "move", "2", "2"});

    ASSERT_TRUE(app.pressOnPrompt(QStringLiteral("alt+a"), 20s)) << app.output().toStdString();
    ASSERT_TRUE(remote.waitForFinished(30000));

    EXPECT_EQ(remote.exitCode(), 0) << remote.readAllStandardError().toStdString();
    // The desktop halves a phone's movement: 40,20 becomes 20,10 and 2,2 becomes 1,1, which takes
    // the pointer from 100,100 to 121,111.
    EXPECT_EQ(pointerPosition(), (std::pair{121, 111}));
}

// Text the layout cannot type borrows empty keycodes; a session that ends the
// application must get them back empty, or the next start finds none.
TEST_F(LinkEndToEndTest, TerminatedAppGivesBackTheKeycodesItBoundForText)
{
    QUILLFERN_REQUIRE_FACILITY(!QStandardPaths::findExecutable(QStringLiteral("xkbcomp")).isEmpty(),
                               "needs xkbcomp to read the server's keymap");
    const auto keymapBinds = [](const char *keysym) {
        // Prints the X server's current keymap as text, where a bound character shows under its
        // keysym name, U4E2D for U+4E2D.
        const Finished keymap = runToEnd(QStringLiteral("xkbcomp"), {"-xkb", qEnvironmentVariable("DISPLAY"), "-"}, 5s);
        return keymap.standardOutput.contains(QLatin1String(keysym));
    };
    // If the layout had the character from the start, nothing would need to be borrowed and the
    // later checks would prove nothing.
    ASSERT_FALSE(keymapBinds("U4E2D"));
    QProcess remote;
    startRemote(remote, {"type", QStringLiteral("\u4E2D")});
    ASSERT_TRUE(app.pressOnPrompt(QStringLiteral("alt+a"), 20s)) << app.output().toStdString();
    ASSERT_TRUE(remote.waitForFinished(30000));
    ASSERT_EQ(remote.exitCode(), 0) << remote.readAllStandardError().toStdString();
    // Polled, so that a binding which shows only after the client has ended still counts.
    ASSERT_TRUE(quillfern::testing::waitUntil([&] { return keymapBinds("U4E2D"); }))
        << "the character never got a keycode";

    EXPECT_EQ(app.terminate(10s), 0) << app.output().toStdString();
    // Checked without a wait: the keycode has to be free by the time the application has exited.
    EXPECT_FALSE(keymapBinds("U4E2D"));
}

TEST_F(LinkEndToEndTest, DeclinedRemoteIsToldSoAndMovesNothing)
{
    ASSERT_EQ(runToEnd(QStringLiteral("xdotool"), {"mousemove", "300", "300"}, 5s).exitCode, 0);
    QProcess remote;
    startRemote(remote, {"move", "40", "20"});

    // Decline is the default button, so Enter declines.
    ASSERT_TRUE(app.pressOnPrompt(QStringLiteral("Return"), 20s)) << app.output().toStdString();
    ASSERT_TRUE(remote.waitForFinished(30000));

    // 5 is the client's exit code for being turned away by the desktop.
    EXPECT_EQ(remote.exitCode(), 5) << remote.readAllStandardError().toStdString();
    // Had the movement gone through, the pointer would be at 320,310.
    EXPECT_EQ(pointerPosition(), (std::pair{300, 300}));
}

// However the user sends a stranger away, the next phone, from another
// address, is asked about in a prompt of its own and let in when allowed.
TEST_F(LinkEndToEndTest, DecliningOnePhoneLeavesTheNextOneItsOwnPrompt)
{
    REQUIRE_PYTHON_CLIENT();
    const auto asks = [&](const QString &name, const QString &address) {
        return std::make_unique<ClientProcess>(
            wsClientScript(),
            QStringList{"--port", QString::number(app.port()), "--name", name, "--source", address, "--timeout", "30"});
    };
    // The first thing the phone-side client says: the refusal, or that it is in.
    const auto told = [](ClientProcess &phone) { return phone.finish().value(0); };
    int host = 10;
    for (const QString keys : {"Escape", "Return", "space", "alt+d"}) {
        SCOPED_TRACE(keys.toStdString());
        const auto stranger = asks(QStringLiteral("Stranger"), QStringLiteral("127.0.0.%1").arg(++host));
        ASSERT_TRUE(app.pressOnPrompt(keys, 20s)) << app.output().toStdString();
        EXPECT_EQ(told(*stranger), QStringLiteral("status 403"));

        const auto owner = asks(QStringLiteral("Owner"), QStringLiteral("127.0.0.%1").arg(++host));
        ASSERT_TRUE(app.pressOnPrompt(QStringLiteral("alt+a"), 20s)) << app.output().toStdString();
        EXPECT_EQ(told(*owner), QStringLiteral("open"));
    }
}

TEST_F(LinkEndToEndTest, VolumeSetFromThePhoneIsReportedBack)
{
    QUILLFERN_REQUIRE_FACILITY(runToEnd(QStringLiteral("pactl"), {"info"}, 5s).exitCode == 0,
                               "needs a PulseAudio server (pactl info)");
    QProcess remote;
    // Two messages go out but one reply is awaited: the output is parsed below as a single
    // mediaState object, requested after the volume was set.
    startRemote(remote,
                {"--wait-replies", "1", R"({"type":"setVolume","level":0.25})", R"({"type":"requestMediaState"})"});

    ASSERT_TRUE(app.pressOnPrompt(QStringLiteral("alt+a"), 20s)) << app.output().toStdString();
    ASSERT_TRUE(remote.waitForFinished(30000));

    EXPECT_EQ(remote.exitCode(), 0) << remote.readAllStandardError().toStdString();
    // The order of keys in a reply carries no meaning.
    EXPECT_EQ(
        QJsonDocument::fromJson(remote.readAllStandardOutput()).object(),
        QJsonDocument::fromJson(R"({"action":"mediaState","success":true,"volumeLevel":0.25,"brightnessLevel":0.5})")
            .object());
    // Asks the sound server itself, so that a reply merely echoing the requested level is not
    // enough. The leading space keeps 125% from matching.
    EXPECT_TRUE(runToEnd(QStringLiteral("pactl"), {"get-sink-volume", "@DEFAULT_SINK@"}, 5s)
                    .standardOutput.contains(QStringLiteral(" 25%")));
}

} // namespace
} // namespace quillfern::e2e
