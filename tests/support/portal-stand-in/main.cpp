#include "PortalCall.h"
#include "StandInRemoteDesktopPortal.h"

#include "platform/linux/session/QuitOnSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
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
    const std::optional<PortalStep> step = quillfern::testing::portalStepNamed(text.section(QLatin1Char('='), 0, 0));
    bool isNumber = false;
    const unsigned code = text.section(QLatin1Char('='), 1).toUInt(&isNumber);
    if (!step || !isNumber || code > static_cast<unsigned>(PortalResponse::ended)) {
        return std::nullopt;
    }
    return ResponseSetting{*step, static_cast<PortalResponse>(code)};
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
        "line per call received. SIGUSR1 closes every session as the desktop would; SIGTERM quits."));
    parser.addHelpOption();
    const QCommandLineOption versionOption(QStringLiteral("version"),
                                           QStringLiteral("The portal version to announce: 1 or 2 (the default)."),
                                           QStringLiteral("N"), QStringLiteral("2"));
    const QCommandLineOption responseOption(
        QStringLiteral("response"),
        QStringLiteral("The Response of STEP (CreateSession, SelectDevices or Start): 0 success, 1 cancelled, "
                       "2 ended. May be given once per step."),
        QStringLiteral("STEP=CODE"));
    parser.addOptions({versionOption, responseOption});
    parser.process(app);

    bool isNumber = false;
    const unsigned version = parser.value(versionOption).toUInt(&isNumber);
    if (!isNumber || version == 0) {
        return usageError(QStringLiteral("--version takes a positive number"));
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
    QObject::connect(&portal, &StandInRemoteDesktopPortal::called,
                     [](const PortalCall &call) { printLine(quillfern::testing::describe(call)); });

    QSocketNotifier closeNotifier(closeSignalFd, QSocketNotifier::Read);
    QObject::connect(&closeNotifier, &QSocketNotifier::activated, [&] {
        signalfd_siginfo received{};
        while (::read(closeSignalFd, &received, sizeof received) == sizeof received) {
        }
        portal.closeSessions();
    });
    const quillfern::platform::QuitOnSignals quitOnSignals;

    printLine(QStringLiteral("ready"));
    const int status = QCoreApplication::exec();
    ::close(closeSignalFd);
    return status;
}
