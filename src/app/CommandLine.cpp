#include "app/CommandLine.h"

namespace quillfern::app {

CommandLine::Request CommandLine::request(const QStringList &arguments)
{
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            return Request::printHelp;
        }
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v")) {
            return Request::printVersion;
        }
    }
    return Request::run;
}

QString CommandLine::unknownArgument(const QStringList &argumentsLeftByToolkit)
{
    return argumentsLeftByToolkit.size() > 1 ? argumentsLeftByToolkit.at(1) : QString();
}

QString CommandLine::helpText()
{
    return QStringLiteral("Usage: quillfern [--help] [--version]\n"
                          "\n"
                          "Lets a phone on the same network drive this computer: pointer, keyboard,\n"
                          "shortcuts, media keys, volume and brightness. Quillfern lives in the\n"
                          "system tray; phones find it over DNS-SD and join once you allow them here.\n"
                          "\n"
                          "Options:\n"
                          "  -h, --help     show this help and exit\n"
                          "  -v, --version  print the version and exit\n"
                          "\n"
                          "Environment:\n"
                          "  QUILLFERN_PORT  the TCP port phones connect to (default 47913;\n"
                          "                  a free port when that one is taken)\n"
                          "  QUILLFERN_CLOUD_CONFIGURATION  a JSON file naming the cloud project that\n"
                          "                  holds the minimum versions, in place of the bundled one\n");
}

} // namespace quillfern::app
