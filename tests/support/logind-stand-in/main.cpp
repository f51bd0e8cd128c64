#include "StandInLogind.h"

#include "platform/linux/session/QuitOnSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>

// logind and GNOME's session manager for the real binary: logind on the
// system bus, the session manager on the session bus, both as the
// environment names them. Prints "ready" once both answer, then each call
// that would act, a line each.

namespace {

void printLine(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption canSuspend(QStringLiteral("can-suspend"), QStringLiteral("CanSuspend's answer"),
                                        QStringLiteral("word"), QStringLiteral("yes"));
    const QCommandLineOption canReboot(QStringLiteral("can-reboot"), QStringLiteral("CanReboot's answer"),
                                       QStringLiteral("word"), QStringLiteral("yes"));
    const QCommandLineOption canPowerOff(QStringLiteral("can-power-off"), QStringLiteral("CanPowerOff's answer"),
                                         QStringLiteral("word"), QStringLiteral("yes"));
    const QCommandLineOption refuse(QStringLiteral("refuse"), QStringLiteral("A call to answer with an error"),
                                    QStringLiteral("member"));
    const QCommandLineOption noSessionManager(QStringLiteral("no-session-manager"),
                                              QStringLiteral("Serve logind alone"));
    parser.addOptions({canSuspend, canReboot, canPowerOff, refuse, noSessionManager});
    parser.process(application);

    quillfern::testing::StandInLogind::Answers answers;
    answers.canSuspend = parser.value(canSuspend);
    answers.canReboot = parser.value(canReboot);
    answers.canPowerOff = parser.value(canPowerOff);
    for (const QString &member : parser.values(refuse)) {
        answers.refused.insert(member);
    }
    quillfern::testing::StandInLogind logind(answers);
    logind.onCall(printLine);
    if (!logind.serveLogind(QDBusConnection::systemBus())
        || (!parser.isSet(noSessionManager) && !logind.serveSessionManager(QDBusConnection::sessionBus()))) {
        std::fputs("quillfern-logind-stand-in: could not take logind's or the session manager's name\n", stderr);
        return 1;
    }
    const quillfern::platform::QuitOnSignals quitOnSignals;
    printLine(QStringLiteral("ready"));
    return application.exec();
}
