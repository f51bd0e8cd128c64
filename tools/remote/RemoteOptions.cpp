#include "RemoteOptions.h"

#include "PairingUrl.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace quillfern::remote {

namespace {

const QString exitCodesHelp = QStringLiteral(R"(
Events: move DX DY, scroll DX DY, click, rightclick, doubleclick, scrollend,
dragstart, dragend, type TEXT, key CODE, media NAME (volumeUp, volumeDown,
playPause, next, previous, stop), open URL (a web page, in the desktop's
browser), lock (the screen), power (the power actions on offer), playing
(what the media players play, then each change; a player's commands, such
as playerPause, go as raw JSON naming it), any input type by its wire name (such as requestMediaState, or suspend, restart,
powerOff and logOut, which the client confirms when the desktop asks: wait
for two replies), or a raw JSON object. Options come before the events.
Without events, each line of standard input is sent as one message.

Replies are printed on standard output, one JSON object per line. After the
input ends the client leaves once --wait-replies replies have arrived, or,
without it, --linger seconds after the last message went out.

Remembered desktops: a desktop that lets this client in through its code
(--pair) or through "Always allow" gives it a credential. It is kept in
$XDG_CONFIG_HOME/quillfern-remote/credentials.json (private to the user),
for that desktop's certificate only, and presented on later runs, which the
desktop then lets in without asking. It is never printed. --forget drops it.

Exit codes:
  0  everything was sent
  2  the command line is wrong, or --forget found no credential to drop
  3  the desktop could not be reached, or the connection broke
  4  TLS failed, or the certificate did not match --pin, or changed under
     a stored credential
  5  the user at the desktop declined (HTTP 403), or the desktop no longer
     trusts this client (close code 4403; its credential is dropped)
  6  the desktop has too many phones waiting already (HTTP 503), or one
     from this address (HTTP 429)
  7  nobody answered in time (HTTP 408), or --timeout passed
  8  the desktop refused the request (HTTP 400 or another status)
  9  browsing for NAME or --list failed, or no desktop of that name was
     found
 10  --forget could not write the credentials file
)");

std::optional<double> positiveSeconds(const QString &text)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    return ok && seconds >= 0 ? std::optional(seconds) : std::nullopt;
}

std::chrono::milliseconds fromSeconds(double seconds)
{
    return std::chrono::milliseconds(static_cast<qint64>(seconds * 1000));
}

ParsedCommandLine mistake(const QString &message)
{
    return {std::nullopt, message};
}

} // namespace

ParsedCommandLine parseCommandLine(const QStringList &arguments, const QString &defaultName)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Drives a Quillfern desktop the way a phone does."));
    // Everything after the first event is an event, so "move 6 -2" works.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("The desktop's address."),
                                  QStringLiteral("H"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The desktop's port (47913)."),
                                  QStringLiteral("P"), QStringLiteral("47913"));
    const QCommandLineOption list(QStringLiteral("list"), QStringLiteral("List the desktops on the network."));
    const QCommandLineOption name(QStringLiteral("name"),
                                  QStringLiteral("The name shown in the desktop's prompt (this machine's name)."),
                                  QStringLiteral("N"));
    const QCommandLineOption pin(QStringLiteral("pin"),
                                 QStringLiteral("Accept only the certificate with this SHA-256 fingerprint."),
                                 QStringLiteral("SHA256"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("Give up connecting, or waiting for replies, after this long "
                                                    "(90)."),
                                     QStringLiteral("SECONDS"), QStringLiteral("90"));
    const QCommandLineOption waitReplies(QStringLiteral("wait-replies"),
                                         QStringLiteral("Leave once this many replies have arrived."),
                                         QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption linger(QStringLiteral("linger"),
                                    QStringLiteral("Without --wait-replies, wait this long for replies (1)."),
                                    QStringLiteral("SECONDS"), QStringLiteral("1"));
    const QCommandLineOption pair(QStringLiteral("pair"),
                                  QStringLiteral("Join the desktop whose code shows this address "
                                                 "(https://HOST:PORT/#pair=SECRET), without a prompt."),
                                  QStringLiteral("URL"));
    const QCommandLineOption forget(QStringLiteral("forget"),
                                    QStringLiteral("Drop the credential stored for the desktop with this "
                                                   "certificate fingerprint, and do nothing else."),
                                    QStringLiteral("SHA256"));
    parser.addOptions({help, host, port, pair, list, name, pin, timeout, waitReplies, linger, forget});
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("A desktop found by browsing."),
                                 QStringLiteral("[NAME]"));
    parser.addPositionalArgument(QStringLiteral("EVENT"), QStringLiteral("Events to send."),
                                 QStringLiteral("[EVENT...]"));

    if (!parser.parse(arguments))
        return mistake(parser.errorText());
    if (parser.isSet(help))
        return {std::nullopt, parser.helpText() + exitCodesHelp};

    RemoteOptions options;
    QStringList positional = parser.positionalArguments();
    if (parser.isSet(forget)) {
        if (parser.isSet(host) || parser.isSet(pair) || parser.isSet(list) || !positional.isEmpty())
            return mistake(QStringLiteral("--forget needs no desktop and no events"));
        options.forgetDesktop = normalizedPin(parser.value(forget));
        if (!options.forgetDesktop)
            return mistake(QStringLiteral("--forget needs a SHA-256 fingerprint (64 hex digits, colons allowed)"));
        return {options, QString()};
    }
    options.listDesktops = parser.isSet(list);
    bool ok = false;
    if (parser.isSet(pair)) {
        if (parser.isSet(host) || parser.isSet(port) || options.listDesktops)
            return mistake(QStringLiteral("--pair gives the desktop's address; leave out --host, --port and --list"));
        QString error;
        const std::optional<PairingUrl> pairing = parsePairingUrl(parser.value(pair), &error);
        if (!pairing)
            return mistake(error);
        options.host = pairing->host;
        options.port = pairing->port;
        options.pairingSecret = pairing->secret;
    } else {
        options.host = parser.value(host);
        if (options.host.isEmpty() && !options.listDesktops) {
            if (positional.isEmpty())
                return mistake(QStringLiteral("give --host and --port, --pair, a desktop NAME, or --list"));
            options.instanceName = positional.takeFirst();
        }
        const uint portNumber = parser.value(port).toUInt(&ok);
        if (!ok || portNumber == 0 || portNumber > 65535)
            return mistake(QStringLiteral("--port needs a port number, not '%1'").arg(parser.value(port)));
        options.port = static_cast<quint16>(portNumber);
    }
    options.name = parser.isSet(name) ? parser.value(name) : defaultName;
    if (parser.isSet(pin)) {
        options.pin = normalizedPin(parser.value(pin));
        if (!options.pin)
            return mistake(QStringLiteral("--pin needs a SHA-256 fingerprint (64 hex digits, colons allowed)"));
    }
    const auto timeoutSeconds = positiveSeconds(parser.value(timeout));
    const auto lingerSeconds = positiveSeconds(parser.value(linger));
    if (!timeoutSeconds || *timeoutSeconds == 0)
        return mistake(QStringLiteral("--timeout needs a number of seconds above 0"));
    if (!lingerSeconds)
        return mistake(QStringLiteral("--linger needs a number of seconds"));
    options.timeout = fromSeconds(*timeoutSeconds);
    options.linger = fromSeconds(*lingerSeconds);
    options.waitReplies = parser.value(waitReplies).toInt(&ok);
    if (!ok || options.waitReplies < 0)
        return mistake(QStringLiteral("--wait-replies needs a count"));
    options.eventWords = positional;
    return {options, QString()};
}

std::optional<QByteArray> normalizedPin(const QString &text)
{
    QString digits = text;
    digits.remove(QLatin1Char(':'));
    static const QRegularExpression sha256Hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    if (!sha256Hex.match(digits).hasMatch())
        return std::nullopt;
    return digits.toUpper().toLatin1();
}

} // namespace quillfern::remote
