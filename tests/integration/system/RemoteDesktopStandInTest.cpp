#include "PortalCall.h"
#include "PrivateBus.h"
#include "StandInRemoteDesktopPortal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>

namespace quillfern::testing {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString remoteDesktopInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");
const QString accessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
const QString failed = QStringLiteral("org.freedesktop.DBus.Error.Failed");
// InvalidArgs is the bus's own error, expected here for a wrong argument type or an unusable
// token; InvalidArgument below belongs to the portal and is expected for an option whose value
// does not fit.
const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
const QString invalidArgument = QStringLiteral("org.freedesktop.portal.Error.InvalidArgument");
const QString unknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");

enum class Stage { created, devicesSelected, started };

// The portal's client side in plain messages, so that the test sees what is
// on the wire. Its calls block, as the portal is served on a thread of its
// own.
class PortalClient : public QObject {
    Q_OBJECT

public:
    explicit PortalClient(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
        // The empty path matches any object, as requests differ in their paths. Subscribing here,
        // ahead of the first call, keeps an early Response from being missed.
        m_bus.connect(portalService, QString(), QStringLiteral("org.freedesktop.portal.Request"),
                      QStringLiteral("Response"), this, SLOT(note(QDBusMessage)));
        m_bus.connect(portalService, QString(), sessionInterface, QStringLiteral("Closed"), this,
                      SLOT(note(QDBusMessage)));
    }

    QDBusMessage call(const QString &member, const QVariantList &arguments, const QString &path = portalPath,
                      const QString &interface = remoteDesktopInterface)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(portalService, path, interface, member);
        message.setArguments(arguments);
        // Blocks without running the event loop, so signals that arrive meanwhile reach note()
        // only when events are processed later. An error comes back as a message of type
        // ErrorMessage, not as an exception.
        return m_bus.call(message);
    }

    // Where the portal puts this client's requests and sessions.
    QString pathFor(const QString &kind, const QString &token) const
    {
        // The unique name ":1.42" becomes "1_42", since an element of an object path may hold
        // neither colon nor dot; with kind "session" and token "s1" the path ends in
        // /session/1_42/s1. An empty token leaves the trailing slash, which makes a prefix to
        // compare with.
        return QStringLiteral("%1/%2/%3/%4")
            .arg(portalPath, kind, m_bus.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')), token);
    }

    // The oldest signal leaves the queue, so a caller that skips one meets it on its next call. No
    // value means that the wait ended with the queue still empty.
    std::optional<QDBusMessage> nextSignal()
    {
        if (!waitUntil([this] { return !m_received.isEmpty(); })) {
            return std::nullopt;
        }
        return m_received.takeFirst();
    }

    // The members of the signals received by now. Signals sent before a
    // reply are in the queue once the reply is in.
    QStringList signalsSoFar()
    {
        // Without this the signals stay undelivered, as the blocking calls run no event loop. The
        // queue is left as it is, so a later call lists the same members again unless nextSignal()
        // took them.
        QCoreApplication::processEvents();
        QStringList members;
        for (const QDBusMessage &signal : std::as_const(m_received)) {
            members << signal.member();
        }
        return members;
    }

    // Calls a step and waits for its Response: the results when the
    // Response came with success on the path that the reply named.
    std::optional<QVariantMap> succeed(const QString &member, const QVariantList &arguments)
    {
        const QDBusMessage reply = call(member, arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << member.toStdString() << ": " << reply.errorMessage().toStdString();
        // Takes the oldest signal, so the queue must be empty before the step; a leftover Response
        // would be compared with this step's request path and fail the test.
        const std::optional<QDBusMessage> response = nextSignal();
        if (reply.type() != QDBusMessage::ReplyMessage || !response) {
            return std::nullopt;
        }
        EXPECT_EQ(response->member(), QStringLiteral("Response"));
        EXPECT_EQ(response->path(), reply.arguments().value(0).value<QDBusObjectPath>().path());
        EXPECT_EQ(response->arguments().value(0).toUInt(), 0U);
        return qdbus_cast<QVariantMap>(response->arguments().value(1));
    }

    // A new session taken through the steps up to `stage`.
    std::optional<QDBusObjectPath> openSession(Stage stage, const QVariantMap &selection = {{"types", 3U}})
    {
        // Tokens run s1, s2 and so on for one client, which keeps its session paths apart. The
        // path is worked out from the token, not read from the Response.
        const QString token = QStringLiteral("s%1").arg(++m_sessions);
        const QDBusObjectPath session(pathFor(QStringLiteral("session"), token));
        // The conditions stop at the first failed step. For `created` just CreateSession runs, for
        // `devicesSelected` SelectDevices follows, and for `started` Start as well; each Response
        // is taken off the queue on the way.
        if (!succeed(QStringLiteral("CreateSession"), {QVariantMap{{"session_handle_token", token}}})
            || (stage != Stage::created
                && !succeed(QStringLiteral("SelectDevices"), {QVariant::fromValue(session), selection}))
            || (stage == Stage::started
                && !succeed(QStringLiteral("Start"), {QVariant::fromValue(session), QString(), QVariantMap()}))) {
            return std::nullopt;
        }
        return session;
    }

private Q_SLOTS:
    // Called by name through the SLOT strings above, hence the Q_OBJECT macro and the moc include
    // at the end. Taking the whole message lets one slot serve both signals in spite of their
    // different arguments.
    void note(const QDBusMessage &signal) { m_received << signal; }

private:
    QDBusConnection m_bus;
    QList<QDBusMessage> m_received;
    int m_sessions = 0;
};

// Another program on the same bus.
class OtherConnection {
public:
    // Qt looks connections up by name and would hand back the open one for a second "other", so
    // one of these may exist at a time.
    explicit OtherConnection(const QString &address)
        : bus(QDBusConnection::connectToBus(address, QStringLiteral("other")))
    {
    }
    ~OtherConnection() { QDBusConnection::disconnectFromBus(QStringLiteral("other")); }

    QDBusConnection bus;
};

QVariant handle(const QDBusObjectPath &session)
{
    return QVariant::fromValue(session);
}

class RemoteDesktopStandInTest : public PrivateBusTest {};

TEST_F(RemoteDesktopStandInTest, EachStepRepliesWithItsRequestAndAnswersThereAlone)
{
    StandInRemoteDesktopPortal portal(*standInBus);
    ASSERT_TRUE(portal.isServing());
    PortalClient client(*clientBus);
    OtherConnection other(busAddress);
    PortalClient bystander(other.bus);
    const QDBusObjectPath session(client.pathFor(QStringLiteral("session"), QStringLiteral("desk")));

    struct Step {
        const char *member;
        QVariantList arguments;
        // Empty where the client gave no token and the portal made one up.
        QString requestToken;
        QVariantMap results;
    };
    // The order matters: the second and third steps use the session that the first creates under
    // the token "desk". Results are compared as whole maps, so an extra entry fails too.
    const Step steps[] = {
        {"CreateSession",
         {QVariantMap{{"handle_token", "create"}, {"session_handle_token", "desk"}}},
         QStringLiteral("create"),
         {{"session_handle", session.path()}}},
        {"SelectDevices", {handle(session), QVariantMap{{"types", 3U}}}, QString(), {}},
        {"Start", {handle(session), QString(), QVariantMap{{"handle_token", "start"}}}, "start", {{"devices", 3U}}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.member);
        const QDBusMessage reply = client.call(QLatin1String(step.member), step.arguments);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        const QString requestPath = reply.arguments().value(0).value<QDBusObjectPath>().path();
        if (step.requestToken.isEmpty()) {
            EXPECT_TRUE(requestPath.startsWith(client.pathFor(QStringLiteral("request"), QString())))
                << requestPath.toStdString();
        } else {
            EXPECT_EQ(requestPath, client.pathFor(QStringLiteral("request"), step.requestToken));
        }
        const std::optional<QDBusMessage> response = client.nextSignal();
        ASSERT_TRUE(response);
        EXPECT_EQ(response->member(), QStringLiteral("Response"));
        EXPECT_EQ(response->path(), requestPath);
        EXPECT_EQ(response->arguments().value(0).toUInt(), 0U);
        EXPECT_EQ(qdbus_cast<QVariantMap>(response->arguments().value(1)), step.results);
    }

    // Argument types are part of what is tested: coordinates are doubles, a button or key code is
    // a signed int and its state is unsigned.
    const QVariantList notifications[] = {
        {handle(session), QVariantMap(), 1.5, -2.0},
        {handle(session), QVariantMap(), 272, 1U},
        {handle(session), QVariantMap{{"finish", true}}, 0.0, -40.0},
        {handle(session), QVariantMap(), 42, 1U},
    };
    // Paired by index with the notifications above, so the two arrays must keep the same length
    // and order.
    const char *members[] = {"NotifyPointerMotion", "NotifyPointerButton", "NotifyPointerAxis",
                             "NotifyKeyboardKeycode"};
    for (std::size_t i = 0; i < std::size(notifications); ++i) {
        const QDBusMessage reply = client.call(QLatin1String(members[i]), notifications[i]);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        EXPECT_TRUE(reply.arguments().isEmpty());
    }
    // The text leaves out the session handle and empty options: the first call, with an empty map,
    // 1.5 and -2.0, reads "NotifyPointerMotion 1.5 -2", while {finish:true} stays in.
    EXPECT_EQ(describe(portal.notifyCalls()),
              (QStringList{"NotifyPointerMotion 1.5 -2", "NotifyPointerButton 272 1",
                           "NotifyPointerAxis {finish:true} 0 -40", "NotifyKeyboardKeycode 42 1"}));
    EXPECT_EQ(portal.sessionsStarted(), 1);
    // The Responses went to the caller, not to whoever listens: the
    // bystander's own call is answered after anything sent before it.
    EXPECT_EQ(bystander
                  .call(QStringLiteral("Get"), {remoteDesktopInterface, QStringLiteral("version")}, portalPath,
                        QStringLiteral("org.freedesktop.DBus.Properties"))
                  .type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(bystander.signalsSoFar(), QStringList());
}

TEST_F(RemoteDesktopStandInTest, RefusesWhatTheRealPortalRefuses)
{
    StandInRemoteDesktopPortal portal(*standInBus);
    ASSERT_TRUE(portal.isServing());
    OtherConnection other(busAddress);
    ASSERT_TRUE(other.bus.isConnected());

    // Stands for the handle of the session opened for the case.
    const QVariant theSession;
    struct Refusal {
        const char *name;
        // The state the caller's own session is taken to first.
        Stage stage;
        QVariantMap selection;
        bool fromAnotherProgram;
        const char *member;
        QVariantList arguments;
        QString error;
    };
    const QVariantMap keysAndPointer{{"types", 3U}};
    const QVariantList motion{theSession, QVariantMap(), 1.0, 1.0};
    const QVariant noSession = QVariant::fromValue(QDBusObjectPath(portalPath + "/session/1_1/none"));
    // The error depends on what was wrong: AccessDenied for a session that is missing or someone
    // else's, Failed for a known session in the wrong state or without the device or stream,
    // InvalidArgument for a bad `types` option. Missing and foreign sessions get the same error
    // name, so a caller cannot tell them apart by it. The button 272U differs from an accepted 272
    // in its type alone.
    const Refusal refusals[] = {
        {"motion before Start", Stage::devicesSelected, keysAndPointer, false, "NotifyPointerMotion", motion, failed},
        {"motion on another program's session", Stage::started, keysAndPointer, true, "NotifyPointerMotion", motion,
         accessDenied},
        {"motion on no session",
         Stage::started,
         keysAndPointer,
         false,
         "NotifyPointerMotion",
         {noSession, QVariantMap(), 1.0, 1.0},
         accessDenied},
        {"a key on a session that shares only the pointer",
         Stage::started,
         {{"types", 2U}},
         false,
         "NotifyKeyboardKeycode",
         {theSession, QVariantMap(), 42, 1U},
         failed},
        {"an absolute position without a screen-cast stream",
         Stage::started,
         keysAndPointer,
         false,
         "NotifyPointerMotionAbsolute",
         {theSession, QVariantMap(), 0U, 10.0, 10.0},
         failed},
        {"a button given as unsigned",
         Stage::started,
         keysAndPointer,
         false,
         "NotifyPointerButton",
         {theSession, QVariantMap(), 272U, 1U},
         invalidArgs},
        {"Start twice", Stage::started, keysAndPointer, false, "Start", {theSession, QString(), QVariantMap()}, failed},
        {"SelectDevices after Start",
         Stage::started,
         keysAndPointer,
         false,
         "SelectDevices",
         {theSession, QVariantMap()},
         failed},
        {"SelectDevices on another program's session",
         Stage::created,
         {},
         true,
         "SelectDevices",
         {theSession, QVariantMap()},
         accessDenied},
        {"a device type nobody knows",
         Stage::created,
         {},
         false,
         "SelectDevices",
         {theSession, QVariantMap{{"types", 8U}}},
         invalidArgument},
        {"device types as text",
         Stage::created,
         {},
         false,
         "SelectDevices",
         {theSession, QVariantMap{{"types", "3"}}},
         invalidArgument},
        {"a token that no object path can hold",
         Stage::created,
         {},
         false,
         "CreateSession",
         {QVariantMap{{"handle_token", "not-a-path"}}},
         invalidArgs},
        {"a method the portal does not have",
         Stage::created,
         {},
         false,
         "NotifyEverything",
         {theSession},
         unknownMethod},
    };
    PortalClient client(*clientBus);
    PortalClient stranger(other.bus);
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // One portal and one client serve the whole table; each case opens a session of its own
        // under the next token, so the state reached by an earlier case does not matter.
        const std::optional<QDBusObjectPath> session = client.openSession(refusal.stage, refusal.selection);
        ASSERT_TRUE(session);
        QVariantList arguments = refusal.arguments;
        // Puts the handle where the invalid QVariant stands. A case that lists its own path, or no
        // session, is left unchanged.
        std::replace(arguments.begin(), arguments.end(), theSession, handle(*session));
        PortalClient &caller = refusal.fromAnotherProgram ? stranger : client;

        const QDBusMessage reply = caller.call(QLatin1String(refusal.member), arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
        EXPECT_EQ(reply.errorName(), refusal.error) << reply.errorMessage().toStdString();
        EXPECT_EQ(portal.calls().constLast().error, refusal.error);
    }
}

TEST_F(RemoteDesktopStandInTest, OnlyVersionTwoHandsOutARestoreTokenAndOnlyWhenAskedToPersist)
{
    struct Case {
        unsigned version;
        std::optional<unsigned> persistMode;
        QStringList restoreTokens;
    };
    // Modes 1 and 2 give a token per Start under version 2; version 1 accepts the option and still
    // returns none.
    const Case cases[] = {
        {1, 2U, {}},
        {2, std::nullopt, {}},
        {2, 0U, {}},
        {2, 1U, {"token-1", "token-2"}},
        {2, 2U, {"token-1", "token-2"}},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(::testing::Message() << "version " << each.version << ", persist_mode "
                                          << (each.persistMode ? std::to_string(*each.persistMode) : "none"));
        // A new portal per case starts its token count afresh, which is why both persisting cases
        // expect token-1 and token-2.
        StandInRemoteDesktopPortal portal(*standInBus, each.version);
        ASSERT_TRUE(portal.isServing());
        PortalClient client(*clientBus);
        QVariantMap selection{{"types", 3U}};
        if (each.persistMode) {
            selection.insert(QStringLiteral("persist_mode"), *each.persistMode);
        }

        QStringList restoreTokens;
        // Two sessions on one portal show that a second Start brings a new token rather than the
        // first one again: with version 2 and mode 1 the list grows to token-1, token-2.
        for (int start = 0; start < 2; ++start) {
            const std::optional<QDBusObjectPath> session = client.openSession(Stage::devicesSelected, selection);
            ASSERT_TRUE(session);
            const std::optional<QVariantMap> results =
                client.succeed(QStringLiteral("Start"), {handle(*session), QString(), QVariantMap()});
            ASSERT_TRUE(results);
            EXPECT_EQ(results->value(QStringLiteral("devices")), QVariant(3U));
            if (results->contains(QStringLiteral("restore_token"))) {
                restoreTokens << results->value(QStringLiteral("restore_token")).toString();
            }
        }
        EXPECT_EQ(restoreTokens, each.restoreTokens);
    }
}

TEST_F(RemoteDesktopStandInTest, HeldResponsesWaitForReleaseWhileRepliesGoOutAtOnce)
{
    StandInRemoteDesktopPortal portal(*standInBus);
    ASSERT_TRUE(portal.isServing());
    PortalClient client(*clientBus);
    portal.holdResponses(true);
    // Worked out from the token, as the Response that would carry the handle is held back.
    const QDBusObjectPath session(client.pathFor(QStringLiteral("session"), QStringLiteral("held")));

    const QDBusMessage created = client.call(QStringLiteral("CreateSession"),
                                             {QVariantMap{{"handle_token", "c"}, {"session_handle_token", "held"}}});
    ASSERT_EQ(created.type(), QDBusMessage::ReplyMessage) << created.errorMessage().toStdString();
    // The session is there only once the Response says so.
    EXPECT_EQ(client.call(QStringLiteral("SelectDevices"), {handle(session), QVariantMap()}).errorName(), accessDenied);
    EXPECT_EQ(client.signalsSoFar(), QStringList());

    portal.releaseResponses();
    const std::optional<QDBusMessage> response = client.nextSignal();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->path(), client.pathFor(QStringLiteral("request"), QStringLiteral("c")));
    EXPECT_EQ(client.call(QStringLiteral("SelectDevices"), {handle(session), QVariantMap()}).type(),
              QDBusMessage::ReplyMessage);
    // nextSignal() took the CreateSession Response out, so an empty list means that nothing
    // further has arrived, not even for the SelectDevices just accepted.
    EXPECT_EQ(client.signalsSoFar(), QStringList());
}

TEST_F(RemoteDesktopStandInTest, AnEndedSessionIsGoneAndItsOwnerToldUnlessItEndedItItself)
{
    struct Ending {
        const char *name;
        std::function<void(StandInRemoteDesktopPortal &, PortalClient &, const QDBusObjectPath &)> end;
        // The signals that follow the ending, in order.
        QStringList signalsSent;
    };
    // Uses call() and not succeed(), because the Response may be held or report a cancel, and its
    // signal has to stay in the queue for the order check below.
    const auto start = [](StandInRemoteDesktopPortal &, PortalClient &client, const QDBusObjectPath &session) {
        client.call(QStringLiteral("Start"), {handle(session), QString(), QVariantMap()});
    };
    const Ending endings[] = {
        {"the user cancels the dialog",
         [&](StandInRemoteDesktopPortal &portal, PortalClient &client, const QDBusObjectPath &session) {
             portal.setResponse(PortalStep::start, PortalResponse::cancelled);
             start(portal, client, session);
         },
         {"Response", "Closed"}},
        {"the desktop closes it while the dialog is up",
         [&](StandInRemoteDesktopPortal &portal, PortalClient &client, const QDBusObjectPath &session) {
             // Nothing here releases the held Response, yet it is expected after Closed: closing
             // the sessions has to let it go.
             portal.holdResponses(true);
             start(portal, client, session);
             portal.closeSessions();
         },
         {"Closed", "Response"}},
        {"the desktop closes it once started",
         [&](StandInRemoteDesktopPortal &portal, PortalClient &client, const QDBusObjectPath &session) {
             start(portal, client, session);
             portal.closeSessions();
         },
         {"Response", "Closed"}},
        {"the client closes it",
         [](StandInRemoteDesktopPortal &, PortalClient &client, const QDBusObjectPath &session) {
             client.call(QStringLiteral("Close"), {}, session.path(), sessionInterface);
         },
         {}},
    };
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.name);
        StandInRemoteDesktopPortal portal(*standInBus);
        ASSERT_TRUE(portal.isServing());
        PortalClient client(*clientBus);
        // Consumes the Responses of its two steps, so the queue then holds just what the ending
        // sends.
        const std::optional<QDBusObjectPath> session = client.openSession(Stage::devicesSelected);
        ASSERT_TRUE(session);

        ending.end(portal, client, *session);

        // Waits for at least the expected number; with none expected it passes at once. The
        // blocking call that follows gives surplus signals sent before its reply time to arrive,
        // and the exact comparison then catches them.
        ASSERT_TRUE(waitUntil([&] { return client.signalsSoFar().size() >= ending.signalsSent.size(); }));
        EXPECT_EQ(
            client.call(QStringLiteral("NotifyPointerMotion"), {handle(*session), QVariantMap(), 1.0, 1.0}).errorName(),
            accessDenied);
        EXPECT_EQ(client.signalsSoFar(), ending.signalsSent);
        EXPECT_EQ(portal.openSessions(), 0);
    }
}

TEST_F(RemoteDesktopStandInTest, TheSessionsOfAProgramThatLeavesTheBusAreGone)
{
    StandInRemoteDesktopPortal portal(*standInBus);
    ASSERT_TRUE(portal.isServing());
    {
        // The client is destroyed before `other` and lets go of its copy of the connection; the
        // link can then really close at the end of this block, without a Close call.
        OtherConnection other(busAddress);
        PortalClient client(other.bus);
        ASSERT_TRUE(client.openSession(Stage::started));
        EXPECT_EQ(portal.openSessions(), 1);
    }

    EXPECT_TRUE(waitUntil([&] { return portal.openSessions() == 0; }));
}

// It answers on a thread of its own, so a call that blocks the test's
// thread, as the application's start-up probe does, is answered.
TEST_F(RemoteDesktopStandInTest, BlockingCallsReadItsProperties)
{
    StandInRemoteDesktopPortal portal(*standInBus, 1);
    ASSERT_TRUE(portal.isServing());

    const auto properties = [this] {
        QDBusMessage getAll = QDBusMessage::createMethodCall(
            portalService, portalPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("GetAll"));
        getAll.setArguments({remoteDesktopInterface});
        const QDBusMessage reply = clientBus->call(getAll, QDBus::Block, 5000);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        return qdbus_cast<QVariantMap>(reply.arguments().value(0));
    };
    EXPECT_EQ(properties(),
              (QVariantMap{{QStringLiteral("version"), 1U}, {QStringLiteral("AvailableDeviceTypes"), 3U}}));
    portal.setVersion(2);
    EXPECT_EQ(properties().value(QStringLiteral("version")), QVariant(2U));
}

// The program for tests of the real binary, as they use it: on the session
// bus of the environment, line by line, and steered by signals.
class PortalStandInProgramTest : public PrivateBusTest {
protected:
    void start(const QStringList &arguments)
    {
        // Copies the test's environment and replaces just the bus address, so the program joins
        // the private bus instead of the user's session bus. It has to be set before the process
        // starts.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
        program.setProcessEnvironment(environment);
        QObject::connect(&program, &QProcess::readyReadStandardOutput, [this] {
            // Output comes in arbitrary chunks; an unfinished line stays buffered until its
            // newline arrives. A repeated start() connects this again, but the first handler
            // drains the lines and the later ones find none, so nothing is listed twice.
            while (program.canReadLine()) {
                lines << QString::fromUtf8(program.readLine().trimmed());
            }
        });
        program.start(QStringLiteral(QUILLFERN_PORTAL_STAND_IN_PATH), arguments);
    }

    void TearDown() override
    {
        // A failed assertion can leave the program running. It has to end before the members go,
        // since `lines` is destroyed before `program` and the output handler writes to it; kill()
        // does not depend on the program's cooperation.
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
        }
        PrivateBusTest::TearDown();
    }

    QProcess program;
    QStringList lines;
};

TEST_F(PortalStandInProgramTest, PrintsEachCallClosesOnSigusr1AndQuitsOnSigterm)
{
    // Response code 0 is success, so the session below can still be opened with the option set.
    start({QStringLiteral("--version"), QStringLiteral("1"), QStringLiteral("--response"),
           QStringLiteral("SelectDevices=0")});
    ASSERT_TRUE(waitUntil([&] { return lines.contains(QStringLiteral("ready")); }))
        << program.readAllStandardError().toStdString();

    PortalClient client(*clientBus);
    const std::optional<QDBusObjectPath> session = client.openSession(Stage::started);
    ASSERT_TRUE(session);
    EXPECT_EQ(client.call(QStringLiteral("NotifyPointerButton"), {handle(*session), QVariantMap(), 272, 1U}).type(),
              QDBusMessage::ReplyMessage);
    EXPECT_EQ(
        client.call(QStringLiteral("NotifyPointerButton"), {handle(*session), QVariantMap(), 272U, 0U}).errorName(),
        invalidArgs);
    // The first session of a new client is s1, which makes the text predictable. Both button
    // values print as 272, so the suffix, the error name without its prefix, tells why the second
    // call was refused.
    const QStringList expected{"ready",
                               R"(CreateSession {session_handle_token:"s1"})",
                               "SelectDevices {types:3}",
                               R"(Start "")",
                               "NotifyPointerButton 272 1",
                               "NotifyPointerButton 272 0 -> InvalidArgs"};
    // Lines travel through a pipe and can trail the bus replies. Waiting for six or more and then
    // comparing the lists exactly also catches a surplus line.
    EXPECT_TRUE(waitUntil([&] { return lines.size() >= expected.size(); }));
    EXPECT_EQ(lines, expected);

    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGUSR1), 0);
    // openSession() took its three Responses and the button calls brought none, so the next signal
    // has to be Closed.
    const std::optional<QDBusMessage> closed = client.nextSignal();
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->member(), QStringLiteral("Closed"));
    EXPECT_EQ(closed->path(), session->path());
    // Only once the client has taken the signal in.
    EXPECT_TRUE(waitUntil([&] { return lines.contains(QStringLiteral("closed 1")); }));

    // Sends SIGTERM, whose default action would count as CrashExit; NormalExit with code 0 shows
    // that the program handles the signal.
    program.terminate();
    ASSERT_TRUE(program.waitForFinished());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
}

TEST_F(PortalStandInProgramTest, RefusesASettingItCannotHonour)
{
    const QStringList settings[] = {
        {QStringLiteral("--response"), QStringLiteral("Start=3")},
        {QStringLiteral("--response"), QStringLiteral("Stop=1")},
        {QStringLiteral("--version"), QStringLiteral("two")},
        {QStringLiteral("--notify-delay-ms"), QStringLiteral("-5")},
    };
    for (const QStringList &setting : settings) {
        SCOPED_TRACE(setting.join(QLatin1Char(' ')).toStdString());
        start(setting);
        ASSERT_TRUE(program.waitForFinished());
        EXPECT_EQ(program.exitCode(), 2);
        // No "ready" either: the setting is rejected before the program announces itself. `lines`
        // is not cleared between runs, so output of an earlier one would show here too.
        EXPECT_TRUE(lines.isEmpty());
    }
}

} // namespace
} // namespace quillfern::testing

#include "RemoteDesktopStandInTest.moc"
