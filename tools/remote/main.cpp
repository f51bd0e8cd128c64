/*
 * Runs the command-line client from argument parsing to process exit code. The parsed options
 * select one of three paths: list the desktops found on the network, forget one stored credential,
 * or run a session. The first two return without starting the event loop. A session first resolves
 * a desktop name to an address if the options call for browsing, then turns the event words into
 * messages, and its finished signal ends the event loop with the exit code. Results and help go to
 * standard output, diagnostics to standard error.
 */
#include "CredentialStore.h"
#include "EventArguments.h"
#include "ExitCode.h"
#include "RemoteOptions.h"
#include "RemoteSession.h"

#include "peer/discovery/AvahiBrowser.h"

#include <QCoreApplication>
#include <QHostInfo>

#include <cstdio>

using namespace quillfern::remote;

namespace {

constexpr std::chrono::seconds browseTime{3};

// Joins the entries in key order, since QMap iterates sorted: {b: 2, a: 1} gives "a=1 b=2", and an
// empty map gives an empty string.
QString txtText(const QMap<QString, QString> &txt)
{
    QStringList entries;
    for (auto entry = txt.cbegin(); entry != txt.cend(); ++entry) {
        entries << entry.key() + QLatin1Char('=') + entry.value();
    }
    return entries.join(QLatin1Char(' '));
}

int listDesktops()
{
    QString error;
    const std::vector<quillfern::peer::DiscoveredService> services =
        quillfern::peer::AvahiBrowser::browse(browseTime, &error);
    for (const quillfern::peer::DiscoveredService &service : services) {
        std::printf("%s\t%s\t%s\t%u\t%s\n", qPrintable(service.instanceName), qPrintable(service.hostName),
                    qPrintable(service.address), service.port, qPrintable(txtText(service.txt)));
    }
    // Checked after the loop, so services found before browsing failed are still printed, though
    // the exit code reports the failure.
    if (!error.isEmpty()) {
        std::fprintf(stderr, "quillfern-remote: %s\n", qPrintable(error));
        return static_cast<int>(ExitCode::browsingFailed);
    }
    return static_cast<int>(ExitCode::success);
}

// Fills in the host and port of the desktop named on the command line.
bool resolveDesktop(RemoteOptions &options)
{
    QString error;
    for (const quillfern::peer::DiscoveredService &service :
         quillfern::peer::AvahiBrowser::browse(browseTime, &error)) {
        // The comparison is exact and case-sensitive, and the first match wins; without a match,
        // host and port stay untouched.
        if (service.instanceName == options.instanceName) {
            options.host = service.address;
            options.port = service.port;
            return true;
        }
    }
    std::fprintf(stderr, "quillfern-remote: no desktop named \"%s\" was found on the network%s%s\n",
                 qPrintable(options.instanceName), error.isEmpty() ? "" : ": ", qPrintable(error));
    return false;
}

// --forget: drops one desktop's credential.
int forgetDesktop(CredentialStore &credentials, const QByteArray &fingerprint)
{
    // An unknown fingerprint returns here, before anything is saved.
    if (!credentials.forget(fingerprint)) {
        std::fprintf(stderr, "quillfern-remote: no credential is stored for the desktop %s\n", fingerprint.constData());
        return static_cast<int>(ExitCode::usage);
    }
    QString error;
    if (!credentials.save(&error)) {
        std::fprintf(stderr, "quillfern-remote: cannot forget the desktop: %s\n", qPrintable(error));
        return static_cast<int>(ExitCode::credentialsUnwritable);
    }
    std::fprintf(stderr, "quillfern-remote: forgot the credential of the desktop %s; it asks again next time\n",
                 fingerprint.constData());
    return static_cast<int>(ExitCode::success);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const ParsedCommandLine commandLine = parseCommandLine(QCoreApplication::arguments(), QHostInfo::localHostName());
    if (!commandLine.options) {
        // Help also arrives as a message without options, so only the text "Usage:" tells it from
        // an error. An error message must not contain that text, or it would exit with success.
        const bool isHelp = !commandLine.message.isEmpty() && commandLine.message.contains(QLatin1String("Usage:"));
        std::fprintf(isHelp ? stdout : stderr, "%s\n", qPrintable(commandLine.message));
        return static_cast<int>(isHelp ? ExitCode::success : ExitCode::usage);
    }
    RemoteOptions options = *commandLine.options;
    if (options.listDesktops) {
        return listDesktops();
    }
    CredentialStore credentials(CredentialStore::defaultPath());
    QString problem;
    credentials.load(&problem);
    // A load problem is reported but does not end the run.
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "quillfern-remote: %s\n", qPrintable(problem));
    }
    if (options.forgetDesktop) {
        return forgetDesktop(credentials, *options.forgetDesktop);
    }
    if (options.browses() && !resolveDesktop(options)) {
        return static_cast<int>(ExitCode::browsingFailed);
    }
    QString error;
    const auto messages = messagesFromArguments(options.eventWords, &error);
    if (!messages) {
        std::fprintf(stderr, "quillfern-remote: %s\n", qPrintable(error));
        return static_cast<int>(ExitCode::usage);
    }

    // Without event words, the session reads its messages from standard input. It is declared
    // after the credentials it refers to, so it is destroyed before them.
    RemoteSession session(options, *messages, options.eventWords.isEmpty(), credentials);
    QObject::connect(&session, &RemoteSession::finished, &application,
                     [](ExitCode code) { QCoreApplication::exit(static_cast<int>(code)); });
    session.start();
    return QCoreApplication::exec();
}
