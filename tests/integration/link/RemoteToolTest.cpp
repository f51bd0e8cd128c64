/*
 * Runs the command-line remote as a child process, against a link in this process or against a TLS
 * server that only records requests. Tests compare its exit code, output and error text with what
 * the desktop side saw. All runs of one test share a private configuration folder, so a credential
 * that one run stores is found by the next, and storedDesktops() reads the same file to see what
 * was kept or dropped.
 */
#include "LinkTestSupport.h"

#include "RequireFacility.h"
#include "peer/link/ServerIdentity.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslServer>
#include <QSslSocket>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillfern::peer::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using Reply = ScriptedPrompt::Reply;

// Exit codes by which the tests tell the remote's failures apart; they have to stay equal to the
// ones the remote itself uses.
constexpr int declinedExit = 5;
constexpr int timedOutExit = 7;
constexpr int tlsExit = 4;
constexpr int browsingExit = 9;

// What one finished run left behind: `output` holds the non-empty lines of standard output,
// `errors` the whole of standard error.
struct RemoteRun {
    int exitCode = -1;
    QStringList output;
    QString errors;
};

class RemoteToolTest : public LinkFixture {
protected:
    void startRemote(QProcess &remote, const QStringList &arguments)
    {
        // Credentials stay in the test's folder, never in the user's.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), clientConfig.path());
        remote.setProcessEnvironment(environment);
        remote.start(QStringLiteral(QUILLFERN_REMOTE_PATH), arguments);
    }

    RemoteRun runRemote(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess remote;
        startRemote(remote, arguments);
        // The input is written and then closed, so the remote sees its end. With the default empty
        // input it reads the end straight away.
        remote.write(input);
        remote.closeWriteChannel();
        // Waits with waitUntil and not with QProcess's own blocking wait, because the desktop side
        // the remote talks to is handled in this same thread and has to keep running.
        const bool exited = waitUntil([&] { return remote.state() == QProcess::NotRunning; }, 30s);
        EXPECT_TRUE(exited);
        RemoteRun run;
        // A crashed process has no meaningful exit code, so it is reported as -1, which no test
        // expects.
        run.exitCode = remote.exitStatus() == QProcess::NormalExit ? remote.exitCode() : -1;
        run.output = QString::fromUtf8(remote.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        run.errors = QString::fromUtf8(remote.readAllStandardError());
        return run;
    }

    // Needs a started link, as the port is read from the server.
    QStringList connection(const char *name = "Tester")
    {
        return {"--host", "127.0.0.1", "--port", portArgument(), "--name", name, "--linger", "0.2"};
    }

    // Stores `credential` for the desktop with `fingerprint` (in any form
    // --pin takes) in the client's credentials file.
    void storeCredential(const QString &fingerprint, const QString &credential)
    {
        const QString folder = clientConfig.filePath(QStringLiteral("quillfern-remote"));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/credentials.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Brings each form to the one used as key in the file: "ab:cd" becomes "ABCD".
        const QString key = QString(fingerprint).remove(QLatin1Char(':')).toUpper();
        // Opening for writing empties the file first, so it then holds this one desktop and
        // nothing from earlier calls.
        file.write(QJsonDocument(QJsonObject{{"desktops", QJsonObject{{key, QJsonObject{{"credential", credential}}}}}})
                       .toJson());
    }

    // The desktops in the client's credentials file, by fingerprint.
    QJsonObject storedDesktops() const
    {
        // A missing file and a file without desktops both give an empty object, so a test can
        // simply check for emptiness.
        QFile file(clientConfig.filePath(QStringLiteral("quillfern-remote/credentials.json")));
        return file.open(QIODevice::ReadOnly)
                   ? QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("desktops")).toObject()
                   : QJsonObject();
    }

    QString trustedPhoneId() const
    {
        // Gives an id only if exactly one phone is trusted; with none or several the result is
        // empty, so a test cannot pick the wrong phone.
        const QVariantList phones = trustedPhones->property("phones").toList();
        return phones.size() == 1 ? phones.first().toMap().value(QStringLiteral("id")).toString() : QString();
    }

    QTemporaryDir clientConfig;

    // Answers a media state request the way the desktop does.
    void answerMediaRequests()
    {
        // Connects to the server that exists now, so it has to be called after startLink. The
        // reply goes out through send(), which reaches every connected phone.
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

    const RemoteRun run =
        runRemote(connection() + QStringList{"--wait-replies", "1", "move", "6", "-2", "requestMediaState"});

    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // Standard output carries the reply and nothing else; whatever is meant for the user, like the
    // fingerprint checked next, goes to standard error.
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

    // The input has an empty line, a line ending in CRLF and a last line without a line end. Three
    // events must come of it: the empty line is skipped and the unfinished one still sent.
    const RemoteRun run = runRemote(connection(), "{\"type\":\"click\"}\n\n{\"type\":\"scroll\",\"dx\":0,\"dy\":2}\r\n"
                                                  "{\"type\":\"keystroke\",\"char\":\"a\"}");

    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    // The remote may exit before its last events are delivered here.
    ASSERT_TRUE(waitUntil([&] { return events.size() == 3; }));
    EXPECT_EQ(events[0].type, protocol::InputType::click);
    EXPECT_EQ(events[1].dy, 2);
    EXPECT_EQ(events[2].text, QStringLiteral("a"));
}

TEST_F(RemoteToolTest, RefusalsEndWithTheirOwnExitCodes)
{
    LinkLimits limits = shortLimits();
    // Short, so that the second run below is refused soon after nobody answers.
    limits.invitationTimeout = 300ms;
    startLink(limits);

    prompt.reply = Reply::decline;
    const RemoteRun declined = runRemote(connection() + QStringList{"click"});
    EXPECT_EQ(declined.exitCode, declinedExit) << declined.errors.toStdString();
    EXPECT_TRUE(declined.errors.contains(QStringLiteral("declined"))) << declined.errors.toStdString();

    prompt.reply = Reply::never;
    const RemoteRun unanswered = runRemote(connection() + QStringList{"click"});
    EXPECT_EQ(unanswered.exitCode, timedOutExit) << unanswered.errors.toStdString();

    // Both runs had a click to send, and neither may have delivered it.
    EXPECT_THAT(events, IsEmpty());
}

TEST_F(RemoteToolTest, PinDecidesBeforeTheDesktopIsAsked)
{
    startLink();
    // Replaces the first byte and its colon, so "A1:B2:..." becomes "00:B2:..." and the rest still
    // agrees.
    const QString wrongPin = QStringLiteral("00:") + server->certificateFingerprint().mid(3);

    const RemoteRun mismatch = runRemote(connection() + QStringList{"--pin", wrongPin, "click"});
    EXPECT_EQ(mismatch.exitCode, tlsExit) << mismatch.errors.toStdString();
    EXPECT_TRUE(mismatch.errors.contains(QStringLiteral("does not match --pin"))) << mismatch.errors.toStdString();
    // The mismatch is found while the certificate is checked, so the user is never bothered with
    // an invitation.
    EXPECT_THAT(prompt.asked, IsEmpty());

    // The pin is given in lower case to show that letter case does not matter.
    const RemoteRun match =
        runRemote(connection() + QStringList{"--pin", server->certificateFingerprint().toLower(), "click"});
    EXPECT_EQ(match.exitCode, 0) << match.errors.toStdString();
    // The pin already vouches for the certificate, so the remark about trusting it on first use
    // must not appear.
    EXPECT_FALSE(match.errors.contains(QStringLiteral("first use"))) << match.errors.toStdString();
    ASSERT_TRUE(waitUntil([&] { return events.size() == 1; }));
}

TEST_F(RemoteToolTest, PairedClientComesBackWithoutThePromptUntilForgotten)
{
    startLink();
    answerMediaRequests();
    pairingCode.show();
    const QString secret = pairingCode.secret();

    const RemoteRun paired =
        runRemote(QStringList{"--name", "Tester", "--pair", "https://127.0.0.1:" + portArgument() + "/#pair=" + secret,
                              "--wait-replies", "1", "requestMediaState"});
    EXPECT_EQ(paired.exitCode, 0) << paired.errors.toStdString();
    // The credential is kept, not printed, and not counted as the reply.
    EXPECT_THAT(paired.output, ElementsAre(R"({"action":"mediaState","success":true,"volumeLevel":0.5})"));
    EXPECT_TRUE(paired.errors.contains(QStringLiteral("now remembers this client"))) << paired.errors.toStdString();
    const QJsonObject desktops = storedDesktops();
    const QString fingerprint = QString(server->certificateFingerprint()).remove(QLatin1Char(':'));
    // The file is keyed by the fingerprint without colons, the same form storeCredential writes.
    EXPECT_EQ(desktops.keys(), QStringList{fingerprint});
    const QString credential = desktops.value(fingerprint).toObject().value(QStringLiteral("credential")).toString();
    EXPECT_FALSE(credential.isEmpty());
    // Neither the stored credential nor the secret of the code may show up in the messages.
    EXPECT_FALSE(paired.errors.contains(credential)) << paired.errors.toStdString();
    EXPECT_FALSE(paired.errors.contains(secret)) << paired.errors.toStdString();

    const RemoteRun remembered = runRemote(connection() + QStringList{"click"});
    EXPECT_EQ(remembered.exitCode, 0) << remembered.errors.toStdString();
    // Still empty after two runs: the first was let in by the code's secret, the second by the
    // credential it had stored.
    EXPECT_THAT(prompt.asked, IsEmpty());

    // Only the desktop forgets here; the client still holds its credential. The next run presents
    // it, is refused and deletes it, and so the run after that arrives as a stranger and is the
    // first to reach the prompt.
    trustedPhones->forget(trustedPhoneId());
    const RemoteRun forgotten = runRemote(connection() + QStringList{"click"});
    EXPECT_EQ(forgotten.exitCode, declinedExit) << forgotten.errors.toStdString();
    EXPECT_TRUE(forgotten.errors.contains(QStringLiteral("no longer trusts"))) << forgotten.errors.toStdString();
    EXPECT_TRUE(storedDesktops().isEmpty());

    const RemoteRun askedAgain = runRemote(connection() + QStringList{"click"});
    EXPECT_EQ(askedAgain.exitCode, 0) << askedAgain.errors.toStdString();
    EXPECT_THAT(prompt.asked, SizeIs(1));
    EXPECT_FALSE(askedAgain.errors.contains(credential)) << askedAgain.errors.toStdString();
}

TEST_F(RemoteToolTest, ClientForgottenWhileConnectedIsToldSoAndDropsItsCredential)
{
    startLink();
    // Accepting for good makes the desktop hand out a credential, which the first run leaves in
    // the file for the second.
    prompt.reply = Reply::acceptAlways;
    ASSERT_EQ(runRemote(connection() + QStringList{"click"}).exitCode, 0);
    ASSERT_THAT(storedDesktops().keys(), SizeIs(1));

    // Without events it stays until its standard input ends.
    QProcess remote;
    startRemote(remote, connection());
    // The first run has already added one connected state, so the second one is that of the remote
    // started here.
    ASSERT_TRUE(waitUntil([&] {
        return std::count_if(states.begin(), states.end(),
                             [](const auto &change) { return change.second == SessionState::connected; })
               == 2;
    }));
    const quint64 peerId = states.back().first.id;
    // Forgetting changes what the desktop trusts, and closing with this reason is what tells the
    // connected client about it.
    trustedPhones->forget(trustedPhoneId());
    server->closeLink(peerId, LinkCloseReason::forgotten);

    ASSERT_TRUE(waitUntil([&] { return remote.state() == QProcess::NotRunning; }));
    const QString errors = QString::fromUtf8(remote.readAllStandardError());
    EXPECT_EQ(remote.exitCode(), declinedExit) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("no longer trusts"))) << errors.toStdString();
    EXPECT_TRUE(storedDesktops().isEmpty());
    // Asked once, for the first run; the second came in with its credential.
    EXPECT_THAT(prompt.asked, SizeIs(1));
}

TEST_F(RemoteToolTest, DesktopNamedButNotFoundIsReported)
{
    // No link is started. Without --host the first argument is the name of a desktop to look for,
    // and this one cannot be found.
    const RemoteRun run = runRemote({"No such desktop", "click"});

    EXPECT_EQ(run.exitCode, browsingExit);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("No such desktop"))) << run.errors.toStdString();
    EXPECT_THAT(prompt.asked, IsEmpty());
}

// A TLS server with an identity like the desktop's that writes down the
// request line of each connection ("" for one that sent none) and hangs up:
// it shows what the client sends to which certificate.
class RecordingDesktop {
public:
    explicit RecordingDesktop(const QString &identityPath)
    {
        QString error;
        const std::optional<ServerIdentity> identity = loadOrCreateServerIdentity(identityPath, &error);
        // An EXPECT, because GoogleTest's fatal assertions cannot be used in a constructor. The
        // return below then leaves the server not listening.
        EXPECT_TRUE(identity) << error.toStdString();
        if (!identity)
            return;
        fingerprint = certificateFingerprint(identity->certificate);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(identity->certificate);
        tls.setPrivateKey(identity->privateKey);
        m_server.setSslConfiguration(tls);
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, [this] {
            // Takes all waiting connections, as one signal may stand for several.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                record(socket);
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }

    quint16 port() const { return m_server.serverPort(); }

    QString fingerprint;
    // One entry for each connection, in the order they were taken.
    std::vector<QString> requests;
    // How many of those connections have ended, which tells a test when `requests` is final.
    int closed = 0;

private:
    void record(QTcpSocket *socket)
    {
        // The entry is added before anything is read, so a connection that sends no request stays
        // visible as "". The handler keeps the index and not a reference, because the vector may
        // move its entries as it grows.
        const std::size_t index = requests.size();
        requests.emplace_back();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, index] {
            // The request line can arrive in pieces; nothing is taken until it is complete.
            if (!socket->canReadLine())
                return;
            requests[index] = QString::fromLatin1(socket->readLine()).trimmed();
            socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            ++closed;
            // Deleted later and not at once, because this runs inside a signal of the same socket.
            socket->deleteLater();
        });
    }

    QSslServer m_server;
};

// The credential stored for one certificate is presented to that
// certificate only; the pairing secret, when given, goes instead.
TEST_F(RemoteToolTest, StoredCredentialGoesToItsCertificateOnly)
{
    RecordingDesktop desktop(folder.filePath(QStringLiteral("identity.pem")));
    // 64 hex digits, as long as a SHA-256 fingerprint without its colons, so it is well formed but
    // belongs to no certificate here.
    const QString otherDesktop = QStringLiteral("AB").repeated(32);
    const QString port = QString::number(desktop.port());
    const QString session = QStringLiteral("GET /session?name=Tester");
    const QString credential = QStringLiteral("qf1.0123456789abcdef.Zm9vYmFy_-");
    // Without a pin the remote connects twice: first only to see the certificate, which leaves "",
    // then with the request, now that it knows which credential fits. A pin or a pairing secret
    // settles that beforehand, so one connection is enough.
    const struct {
        const char *what;
        bool storedForThisDesktop;
        QStringList arguments;
        // The request lines the desktop saw; "" is a connection with none.
        QStringList requests;
    } cases[] = {
        {"without a pin the certificate is looked at first",
         true,
         {"--host", "127.0.0.1", "--port", port},
         {"", session + "&credential=" + credential + " HTTP/1.1"}},
        {"a credential of another desktop is not sent",
         false,
         {"--host", "127.0.0.1", "--port", port},
         {"", session + " HTTP/1.1"}},
        {"the pin names the certificate",
         true,
         {"--host", "127.0.0.1", "--port", port, "--pin", desktop.fingerprint},
         {session + "&credential=" + credential + " HTTP/1.1"}},
        {"a pin of another desktop sends nothing",
         true,
         {"--host", "127.0.0.1", "--port", port, "--pin", otherDesktop},
         {}},
        {"the pairing secret is presented instead",
         true,
         {"--pair", "https://127.0.0.1:" + port + "/#pair=c2VjcmV0"},
         {session + "&pair=c2VjcmV0 HTTP/1.1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        desktop.requests.clear();
        desktop.closed = 0;
        // Overwrites the file of the case before, so exactly one credential is stored: for this
        // desktop or for the other one.
        storeCredential(c.storedForThisDesktop ? desktop.fingerprint : otherDesktop, credential);

        const RemoteRun run = runRemote(QStringList{"--name", "Tester"} + c.arguments + QStringList{"click"});

        // This desktop hangs up without answering, so no run can succeed, whatever it sent.
        EXPECT_NE(run.exitCode, 0);
        // Waits until every recorded connection has ended. Otherwise `requests` might still lack a
        // line, and a socket left over could write to its old index after the next case has
        // cleared the list.
        EXPECT_TRUE(waitUntil([&] { return desktop.closed == static_cast<int>(desktop.requests.size()); }));
        EXPECT_EQ(QStringList(desktop.requests.begin(), desktop.requests.end()), c.requests);
        EXPECT_FALSE(run.errors.contains(credential)) << run.errors.toStdString();
    }
}

} // namespace
} // namespace quillfern::peer::testing
