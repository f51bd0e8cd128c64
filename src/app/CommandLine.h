#pragma once

#include <QString>
#include <QStringList>

namespace quillfern::app {

// What the command line asks of this start. Options the toolkit reads
// itself (-display, -platform) are removed before the check for leftovers.
struct CommandLine {
    enum class Request { run, printHelp, printVersion };

    // Looks only for the requests that need no display.
    static Request request(const QStringList &arguments);
    // The first argument that nothing understood, or empty.
    static QString unknownArgument(const QStringList &argumentsLeftByToolkit);
    static QString helpText();
};

} // namespace quillfern::app
