/*
 * Checks pairing from the code on the screen to the credential on disk: a client that used the
 * panel's code gets back in without a prompt until its credential is forgotten or refused. The
 * code is read by opening the panel, grabbing that part of the screen and decoding the picture,
 * and its address goes to quillfern-remote with --pair. Later runs name just the host and port and
 * rely on the stored credential. The runs of a test share one application and one config folder,
 * so each step builds on those before it.
 */
#include "RequireFacility.h"
#include "RunningApp.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace quillfern::e2e {
namespace {

using namespace std::chrono_literals;

// What quillfern-remote exits with when the desktop turns it away, be it at the prompt or over a
// stored credential.
constexpr int declinedExit = 5;

// quillfern-remote as one client machine: its own config folder, so its
// credentials, on the same desktop as the application.
class RemotePairingEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(desktopToolsAvailable(), "needs an X display (DISPLAY) and xdotool");
        QUILLFERN_REQUIRE_FACILITY(!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty(),
                                   "needs zbarimg (zbar-tools) to read the panel's code");
        ASSERT_TRUE(app.start()) << app.output().toStdString();
    }

    void startRemote(QProcess &remote, const QStringList &arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Lets the credential outlast a single run but not the test, and keeps the client away
        // from the config folder of whoever runs the tests.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), clientConfig.path());
        remote.setProcessEnvironment(environment);
        remote.start(QStringLiteral(QUILLFERN_REMOTE_PATH), QStringList{"--name", "Paired laptop"} + arguments);
        ASSERT_TRUE(remote.waitForStarted());
    }

    Finished finishRemote(QProcess &remote)
    {
        Finished result;
        EXPECT_TRUE(remote.waitForFinished(40000));
        // A crashed process has no meaningful exit code; -1 matches neither success nor
        // declinedExit.
        result.exitCode = remote.exitStatus() == QProcess::NormalExit ? remote.exitCode() : -1;
        result.standardOutput = QString::fromUtf8(remote.readAllStandardOutput());
        result.standardError = QString::fromUtf8(remote.readAllStandardError());
        // Gathered across runs, so that a test can check at its end that none of them printed a
        // secret.
        said += result.standardOutput + result.standardError;
        return result;
    }

    // A run that nobody at the desktop answers.
    Finished runRemote(const QStringList &arguments)
    {
        QProcess remote;
        startRemote(remote, arguments);
        return finishRemote(remote);
    }

    // A run that raises the prompt, answered with `keys`; nothing when no
    // prompt came.
    std::optional<Finished> runRemoteAnswering(const QString &keys, const QStringList &arguments)
    {
        QProcess remote;
        startRemote(remote, arguments);
        const bool prompted = app.pressOnPrompt(keys, 20s);
        // Done even when no prompt came, so that the client's output is collected in `said` before
        // the test gives up.
        Finished finished = finishRemote(remote);
        return prompted ? std::optional(finished) : std::nullopt;
    }

    // The address in the panel's code, read off the screen the way a phone's
    // camera reads it. The panel stays open: its secret is good only while
    // it shows.
    QUrl pairingAddress()
    {
        // A second start opens the running application's panel.
        EXPECT_EQ(runToEnd(QStringLiteral(QUILLFERN_APP_PATH), {}, 20s).exitCode, 0);
        // The screen grabber takes a rectangle of the screen, not a window, so the panel's place
        // and size are needed.
        const std::optional<QRect> panel = visibleWindow(QStringLiteral("Quillfern panel"), 5s);
        if (!panel) {
            ADD_FAILURE() << "the panel did not open";
            return {};
        }
        const QString shot = QStringLiteral(QUILLFERN_SCREENSHOT_DIR "/e2e-panel-pairing.png");
        QUrl address;
        // Each try takes a new picture, since an early one may show the panel before its code is
        // drawn; zbarimg then prints no address, and the fragment does not match.
        const bool read = quillfern::testing::waitUntil(
            [&] {
                EXPECT_EQ(runToEnd(QStringLiteral(QUILLFERN_SCREEN_GRAB_PATH),
                                   {shot, QString::number(panel->x()), QString::number(panel->y()),
                                    QString::number(panel->width()), QString::number(panel->height())},
                                   10s)
                              .exitCode,
                          0);
                address =
                    QUrl(runToEnd(QStringLiteral("zbarimg"), {"--quiet", "--raw", shot}, 20s).standardOutput.trimmed());
                return address.fragment().startsWith(QStringLiteral("pair="));
            },
            30s);
        if (read)
            return address;
        ADD_FAILURE() << "no pairing code in the panel";
        return {};
    }

    // Leaves the fragment out, so a run with these arguments carries no pairing secret and gets in
    // by its stored credential or by the prompt.
    static QStringList desktop(const QUrl &address)
    {
        return {"--host", address.host(), "--port", QString::number(address.port()), "--timeout", "30"};
    }

    // Keyed by desktop fingerprint. A missing or unreadable file gives an empty object too, so an
    // empty result does not tell whether the file is there.
    QJsonObject storedDesktops() const
    {
        QFile file(credentialsPath());
        return file.open(QIODevice::ReadOnly)
                   ? QJsonDocument::fromJson(file.readAll()).object().value("desktops").toObject()
                   : QJsonObject();
    }

    // Lies under the XDG_CONFIG_HOME that startRemote() sets, so the two have to change together.
    QString credentialsPath() const
    {
        return clientConfig.filePath(QStringLiteral("quillfern-remote/credentials.json"));
    }

    RunningApp app;
    QTemporaryDir clientConfig;
    // Everything every client run printed.
    QString said;
};

TEST_F(RemotePairingEndToEndTest, PairedClientComesBackWithoutAPromptUntilForgotten)
{
    const QUrl address = pairingAddress();
    // pairingAddress() returns an empty URL when it fails, which is not valid and ends the test
    // here.
    ASSERT_TRUE(address.isValid());
    // Skips the 5 characters of "pair=", which leaves the bare secret to search the logs for.
    const QString secret = address.fragment().mid(5);

    ASSERT_EQ(runToEnd(QStringLiteral("xdotool"), {"mousemove", "100", "100"}, 5s).exitCode, 0);
    const Finished paired = runRemote({"--pair", address.toString(), "--timeout", "30", "move", "40", "20"});
    EXPECT_EQ(paired.exitCode, 0) << paired.standardError.toStdString();
    EXPECT_TRUE(paired.standardError.contains(QStringLiteral("now remembers this client")))
        << paired.standardError.toStdString();
    // The desktop halves a phone's movement, as in the other link tests.
    EXPECT_EQ(pointerPosition(), (std::pair{120, 110}));
    const QJsonObject desktops = storedDesktops();
    ASSERT_EQ(desktops.size(), 1) << credentialsPath().toStdString();
    // The key is the desktop's fingerprint, the name by which --forget finds the entry below.
    const QString fingerprint = desktops.keys().first();
    const QString credential = desktops.value(fingerprint).toObject().value("credential").toString();
    EXPECT_FALSE(credential.isEmpty());

    // Nobody presses anything: the desktop lets it in by itself.
    const Finished remembered = runRemote(desktop(address) + QStringList{"move", "40", "20"});
    EXPECT_EQ(remembered.exitCode, 0) << remembered.standardError.toStdString();
    // Another 20,10 on top of 120,110, as the pointer was not moved back in between.
    EXPECT_EQ(pointerPosition(), (std::pair{140, 120}));

    const Finished forgot = runRemote({"--forget", fingerprint});
    EXPECT_EQ(forgot.exitCode, 0) << forgot.standardError.toStdString();
    EXPECT_TRUE(storedDesktops().isEmpty());
    // Without its credential the client is a stranger again, so this run has to raise the prompt.
    const std::optional<Finished> asked =
        runRemoteAnswering(QStringLiteral("alt+a"), desktop(address) + QStringList{"click"});
    ASSERT_TRUE(asked) << "no prompt after --forget";
    EXPECT_EQ(asked->exitCode, 0) << asked->standardError.toStdString();

    // Checked last, when `said` holds the output of all four client runs and both the secret and
    // the credential have been used.
    EXPECT_FALSE(said.contains(credential)) << said.toStdString();
    EXPECT_FALSE(said.contains(secret)) << said.toStdString();
    EXPECT_FALSE(app.latestOutput().contains(credential)) << app.output().toStdString();
    EXPECT_FALSE(app.latestOutput().contains(secret)) << app.output().toStdString();
}

TEST_F(RemotePairingEndToEndTest, CredentialTheDesktopDoesNotKnowEndsTheRunAndIsDropped)
{
    const QUrl address = pairingAddress();
    ASSERT_TRUE(address.isValid());
    ASSERT_EQ(runRemote({"--pair", address.toString(), "--timeout", "30", "click"}).exitCode, 0) << said.toStdString();
    QFile file(credentialsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray content = file.readAll();
    // Same desktop, another secret: a credential this desktop never gave.
    const qsizetype secretStart = content.indexOf('.', content.indexOf("qf1.") + 4) + 1;
    // The search for the dot starts behind "qf1.", so in "qf1.ab.XY" the index is that of X. Were
    // there no such dot, indexOf would give -1 and the index 0, and the edit would hit the start
    // of the JSON instead.
    ASSERT_GT(secretStart, 0);
    // Swaps one character for another, so the length and the JSON stay intact; comparing with 'A'
    // first makes sure that the character really changes.
    content[secretStart] = content[secretStart] == 'A' ? 'B' : 'A';
    // Truncating also moves the position back to the start; otherwise the write would begin where
    // the read ended.
    ASSERT_TRUE(file.resize(0));
    file.write(content);
    // Closing flushes the buffered write, which the next client, a process of its own, has to find
    // on disk.
    file.close();

    // No key is pressed for this run: a refused credential has to end it by itself instead of
    // falling back to the prompt.
    const Finished refused = runRemote(desktop(address) + QStringList{"click"});
    EXPECT_EQ(refused.exitCode, declinedExit) << refused.standardError.toStdString();
    EXPECT_TRUE(refused.standardError.contains(QStringLiteral("no longer trusts")))
        << refused.standardError.toStdString();
    // With the refused entry gone, the next run can ask at the desktop instead of being refused
    // over the same credential again.
    EXPECT_TRUE(storedDesktops().isEmpty());

    // The next run asks at the desktop; declining it leaves nothing stored.
    const std::optional<Finished> asked =
        runRemoteAnswering(QStringLiteral("Return"), desktop(address) + QStringList{"click"});
    ASSERT_TRUE(asked) << "no prompt after the credential was dropped";
    EXPECT_EQ(asked->exitCode, declinedExit) << asked->standardError.toStdString();
}

} // namespace
} // namespace quillfern::e2e
