#include "EventArguments.h"
#include "ExitCode.h"
#include "RemoteOptions.h"
#include "RemoteSession.h"

#include <QCoreApplication>
#include <QHostInfo>

#include <cstdio>

using namespace quillfern::remote;

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const ParsedCommandLine commandLine = parseCommandLine(QCoreApplication::arguments(), QHostInfo::localHostName());
    if (!commandLine.options) {
        const bool isHelp = !commandLine.message.isEmpty() && commandLine.message.contains(QLatin1String("Usage:"));
        std::fprintf(isHelp ? stdout : stderr, "%s\n", qPrintable(commandLine.message));
        return static_cast<int>(isHelp ? ExitCode::success : ExitCode::usage);
    }
    const RemoteOptions &options = *commandLine.options;
    if (options.browses()) {
        std::fprintf(stderr, "quillfern-remote: browsing is not available in this build; use --host and --port\n");
        return static_cast<int>(ExitCode::browsingUnavailable);
    }
    QString error;
    const auto messages = messagesFromArguments(options.eventWords, &error);
    if (!messages) {
        std::fprintf(stderr, "quillfern-remote: %s\n", qPrintable(error));
        return static_cast<int>(ExitCode::usage);
    }

    RemoteSession session(options, *messages, options.eventWords.isEmpty());
    QObject::connect(&session, &RemoteSession::finished, &application,
                     [](ExitCode code) { QCoreApplication::exit(static_cast<int>(code)); });
    session.start();
    return QCoreApplication::exec();
}
