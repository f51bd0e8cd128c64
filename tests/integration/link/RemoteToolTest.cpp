#include "LinkTestSupport.h"

#include "RequireFacility.h"

#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillfern::peer::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using Reply = ScriptedPrompt::Reply;

constexpr int declinedExit = 5;
constexpr int timedOutExit = 7;
constexpr int tlsExit = 4;
constexpr int browsingExit = 9;

struct RemoteRun {
    int exitCode = -1;
    QStringList output;
    QString errors;
};

class RemoteToolTest : public LinkFixture {
protected:
    RemoteRun runRemote(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess remote;
        remote.start(QStringLiteral(QUILLFERN_REMOTE_PATH), arguments);
        remote.write(input);
        remote.closeWriteChannel();
        const bool exited = waitUntil([&] { return remote.state() == QProcess::NotRunning; }, 30s);
        EXPECT_TRUE(exited);
        RemoteRun run;
        run.exitCode = remote.exitStatus() == QProcess::NormalExit ? remote.exitCode() : -1;
        run.output = QString::fromUtf8(remote.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        run.errors = QString::fromUtf8(remote.readAllStandardError());
        return run;
    }

    QStringList connection(const char *name = "Tester")
    {
        return {"--host", "127.0.0.1", "--port", portArgument(), "--name", name, "--linger", "0.2"};
    }

    // Answers a media state request the way the desktop does.
    void answerMediaRequests()
    {
        QObject::connect(server.get(), &LinkServer::eventReceived, [this](const protocol::InputEvent &event) {
            if (event.type == protocol::InputType::requestMediaState)
                server->send(R"({"action":"mediaState","success":true,"volumeLevel":0.5})");
        });
    }
};

TEST_F(RemoteToolTest, ApprovedRemoteSendsItsEventsAndPrintsTheReply)
{
    startLink();
    answerMediaRequests();

    const RemoteRun run = runRemote(connection() + QStringList{"--wait-replies", "1", "move", "6", "-2",
                                                               "requestMediaState"});

    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_THAT(run.output, ElementsAre(R"({"action":"mediaState","success":true,"volumeLevel":0.5})"));
    EXPECT_TRUE(run.errors.contains(server->certificateFingerprint())) << run.errors.toStdString();
    ASSERT_THAT(prompt.asked, SizeIs(1));
    EXPECT_EQ(prompt.asked[0].displayName, QStringLiteral("Tester"));
    ASSERT_THAT(events, SizeIs(2));
    EXPECT_EQ(events[0].type, protocol::InputType::move);
    EXPECT_EQ(events[0].dx, 6);
    EXPECT_EQ(events[0].dy, -2);
    EXPECT_EQ(events[1].type, protocol::InputType::requestMediaState);
}

TEST_F(RemoteToolTest, LinesOfStandardInputAreSentAsTheyAre)
{
    startLink();

    const RemoteRun run = runRemote(connection(), "{\"type\":\"click\"}\n\n{\"type\":\"scroll\",\"dx\":0,\"dy\":2}\r\n"
                                                  "{\"type\":\"keystroke\",\"char\":\"a\"}");

    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_TRUE(waitUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events[0].type, protocol::InputType::click);
    EXPECT_EQ(events[1].dy, 2);
    EXPECT_EQ(events[2].text, QStringLiteral("a"));
}

TEST_F(RemoteToolTest, RefusalsEndWithTheirOwnExitCodes)
{
    LinkLimits limits = shortLimits();
    limits.invitationTimeout = 300ms;
    startLink(limits);

    prompt.reply = Reply::decline;
    const RemoteRun declined = runRemote(connection() + QStringList{"click"});
    EXPECT_EQ(declined.exitCode, declinedExit) << declined.errors.toStdString();
    EXPECT_TRUE(declined.errors.contains(QStringLiteral("declined"))) << declined.errors.toStdString();

    prompt.reply = Reply::never;
    const RemoteRun unanswered = runRemote(connection() + QStringList{"click"});
    EXPECT_EQ(unanswered.exitCode, timedOutExit) << unanswered.errors.toStdString();

    EXPECT_THAT(events, IsEmpty());
}

TEST_F(RemoteToolTest, PinDecidesBeforeTheDesktopIsAsked)
{
    startLink();
    const QString wrongPin = QStringLiteral("00:") + server->certificateFingerprint().mid(3);

    const RemoteRun mismatch = runRemote(connection() + QStringList{"--pin", wrongPin, "click"});
    EXPECT_EQ(mismatch.exitCode, tlsExit) << mismatch.errors.toStdString();
    EXPECT_TRUE(mismatch.errors.contains(QStringLiteral("does not match --pin"))) << mismatch.errors.toStdString();
    EXPECT_THAT(prompt.asked, IsEmpty());

    const RemoteRun match = runRemote(connection() + QStringList{"--pin", server->certificateFingerprint().toLower(),
                                                                 "click"});
    EXPECT_EQ(match.exitCode, 0) << match.errors.toStdString();
    EXPECT_FALSE(match.errors.contains(QStringLiteral("first use"))) << match.errors.toStdString();
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
}

TEST_F(RemoteToolTest, DesktopNamedButNotFoundIsReported)
{
    ensureApplication();
    const RemoteRun run = runRemote({"No such desktop", "click"});

    EXPECT_EQ(run.exitCode, browsingExit);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("No such desktop"))) << run.errors.toStdString();
    EXPECT_THAT(prompt.asked, IsEmpty());
}

} // namespace
} // namespace quillfern::peer::testing
