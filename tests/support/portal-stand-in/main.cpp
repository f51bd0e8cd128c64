#include "PortalCall.h"
#include "StandInRemoteDesktopPortal.h"

#include "platform/linux/session/QuitOnSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusPendingCallWatcher>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include <sys/signalfd.h>
#include <unistd.h>

namespace {

using quillfern::testing::PortalCall;
using quillfern::testing::PortalResponse;
using quillfern::testing::PortalStep;
using quillfern::testing::StandInRemoteDesktopPortal;

// A test reads the lines as they come, so none may wait in a buffer.
void printLine(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The status 2 marks a bad command line, as against 1 for a signal or bus that could not be set
// up.
int usageError(const QString &message)
{
    std::fprintf(stderr, "quillfern-portal-stand-in: %s\n", message.toUtf8().constData());
    return 2;
}

struct ResponseSetting {
    PortalStep step;
    PortalResponse response;
};

// "Start=1" and the like.
std::optional<ResponseSetting> parseResponseSetting(const QString &text)
{
    // The name is what stands before the first '=', the code all that follows it. "Start=1=2" thus
    // yields "1=2" and "Start" an empty code, and neither reads as a number.
    const std::optional<PortalStep> step = quillfern::testing::portalStepNamed(text.section(QLatin1Char('='), 0, 0));
    bool isNumber = false;
    const unsigned code = text.section(QLatin1Char('='), 1).toUInt(&isNumber);
    // A failed toUInt returns 0, which would pass for success, so isNumber has to be looked at.
    // The upper bound keeps the cast below to values the enum names.
    if (!step || !isNumber || code > static_cast<unsigned>(PortalResponse::ended)) {
        return std::nullopt;
    }
    return ResponseSetting{*step, static_cast<PortalResponse>(code)};
}

// Prints "closed N", N the sessions closed, once every client has answered
// a ping sent after the Closed signals. A bus delivers one sender's messages
// in order, both ways: by then each client has taken its Closed signal in,
// and every call it made before the ping came has come in, to be printed
// first. Whatever a test makes a client do next, it does knowing that its
// session is gone.
void reportOnceCallersKnow(StandInRemoteDesktopPortal &portal, const QStringList &callers, int closedSessions)
{
    // Shared by the callbacks, which run from the event loop after this function has returned.
    const auto unanswered = std::make_shared<qsizetype>(callers.size());
    const auto report = [&portal, closedSessions] {
        portal.afterCallsSoFar([closedSessions] { printLine(QStringLiteral("closed %1").arg(closedSessions)); });
    };
    // Without a client no ping would ever finish, and the test would wait for its line in vain.
    if (callers.isEmpty()) {
        report();
        return;
    }
    // The pings have to leave by the connection the portal serves on, because the order of
    // messages holds for a single sender.
    QDBusConnection bus = QDBusConnection::sessionBus();
    for (const QString &owner : callers) {
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            owner, QStringLiteral("/"), QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(ping));
        // An error finishes the call too, so a client that has left the bus still counts as
        // answered and cannot keep the line back. With three callers the count goes 3, 2, 1, 0 and
        // the report is made once.
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, unanswered, report] {
            watcher->deleteLater();
            if (--*unanswered == 0) {
                report();
            }
        });
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Blocked before any thread starts, so that no thread takes SIGUSR1 and
    // only the signalfd below sees it.
    sigset_t closeSignal;
    sigemptyset(&closeSignal);
    sigaddset(&closeSignal, SIGUSR1);
    if (const int error = pthread_sigmask(SIG_BLOCK, &closeSignal, nullptr); error != 0) {
        std::fprintf(stderr, "quillfern-portal-stand-in: cannot block SIGUSR1: %s\n", std::strerror(error));
        return 1;
    }

    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Serves the desktop's remote-desktop portal on the session bus for tests, prints \"ready\" and then one "
        "line per call received. SIGUSR1 closes every session as the desktop would and prints \"closed N\" once "
        "every client knows; SIGTERM quits."));
    parser.addHelpOption();
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           QStringLiteral("The portal version to announce: 1 or 2 (the default)."),
                                           QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption responseOption(
        QStringLiteral("response"),
        QStringLiteral("The Response of STEP (CreateSession, SelectDevices or Start): 0 success, 1 cancelled, "
                       "2 ended. May be given once per step."),
        QStringLiteral("STEP=CODE"));
    const QCommandLineOption notifyDelayOption(
        QStringLiteral("notify-delay-ms"),
        QStringLiteral("Answer each Notify call this many milliseconds after it came, as a slow desktop would."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption clipboardOption(
        QStringLiteral("clipboard"),
        QStringLiteral("Share a clipboard with remote-desktop sessions, on which another program copied TEXT; "
                       "print \"pasted TEXT\" for each paste of the focused program."),
        QStringLiteral("TEXT"));
    parser.addOptions({versionOption, responseOption, notifyDelayOption, clipboardOption});
    parser.process(app);

    bool isNumber = false;
    const unsigned version = parser.value(versionOption).toUInt(&isNumber);
    if (!isNumber || version == 0) {
        return usageError(QStringLiteral("--version takes a positive number"));
    }
    const int notifyDelay = parser.value(notifyDelayOption).toInt(&isNumber);
    if (!isNumber || notifyDelay < 0) {
        return usageError(QStringLiteral("--notify-delay-ms takes a number of milliseconds"));
    }
    QList<ResponseSetting> responses;
    for (const QString &text : parser.values(responseOption)) {
        const std::optional<ResponseSetting> setting = parseResponseSetting(text);
        if (!setting) {
            return usageError(QStringLiteral("--response takes STEP=CODE, not %1").arg(text));
        }
        responses << *setting;
    }

    const int closeSignalFd = signalfd(-1, &closeSignal, SFD_NONBLOCK | SFD_CLOEXEC);
    if (closeSignalFd == -1) {
        std::fprintf(stderr, "quillfern-portal-stand-in: cannot watch SIGUSR1: %s\n", std::strerror(errno));
        return 1;
    }

    StandInRemoteDesktopPortal portal(QDBusConnection::sessionBus(), version);
    if (!portal.isServing()) {
        std::fprintf(stderr, "quillfern-portal-stand-in: cannot serve the portal on the session bus: %s\n",
                     QDBusConnection::sessionBus().lastError().message().toUtf8().constData());
        return 1;
    }
    for (const ResponseSetting &setting : responses) {
        portal.setResponse(setting.step, setting.response);
    }
    portal.setNotifyDelay(std::chrono::milliseconds(notifyDelay));
    if (parser.isSet(clipboardOption)) {
        portal.setClipboard(true);
        portal.copyByAnotherProgram(
            {{QStringLiteral("text/plain;charset=utf-8"), parser.value(clipboardOption).toUtf8()}});
        QObject::connect(&portal, &StandInRemoteDesktopPortal::pastedText,
                         [](const QString &text) { printLine(QStringLiteral("pasted ") + text); });
    }
    QObject::connect(&portal, &StandInRemoteDesktopPortal::called,
                     [](const PortalCall &call) { printLine(quillfern::testing::describe(call)); });

    QSocketNotifier closeNotifier(closeSignalFd, QSocketNotifier::Read);
    QObject::connect(&closeNotifier, &QSocketNotifier::activated, [&] {
        signalfd_siginfo received{};
        while (::read(closeSignalFd, &received, sizeof received) == sizeof received) {
        }
        const int closedSessions = portal.openSessions();
        portal.closeSessions();
        reportOnceCallersKnow(portal, portal.callers(), closedSessions);
    });
    const quillfern::platform::QuitOnSignals quitOnSignals;

    printLine(QStringLiteral("ready"));
    const int status = QCoreApplication::exec();
    ::close(closeSignalFd);
    return status;
}
