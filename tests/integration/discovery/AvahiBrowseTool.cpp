/*
 * Gives the discovery tests a view of avahi-daemon that does not depend on the code under test, by
 * running command-line tools and reading their output. A browse goes from the tool's raw bytes
 * through line and field splitting to decoded services, and a lookup by name is a search in that
 * list. Each call starts a new process and blocks until it ends, so results are snapshots and
 * callers poll for changes.
 */
#include "AvahiBrowseTool.h"

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cctype>

namespace quillfern::testing {
namespace {

constexpr int processTimeoutMs = 60'000;

// avahi-browse escapes names in its parsable output: "\." and "\\" for the
// characters themselves, "\DDD" in decimal for every other byte outside
// [A-Za-z0-9_-], UTF-8 included.
QString unescaped(const QByteArray &field)
{
    QByteArray bytes;
    for (qsizetype index = 0; index < field.size(); ++index) {
        // A backslash in the last position has nothing to escape and is kept as it is.
        if (field[index] != '\\' || index + 1 >= field.size()) {
            bytes.append(field[index]);
        } else if (index + 3 < field.size() && std::isdigit(static_cast<unsigned char>(field[index + 1]))) {
            // The digits are read in base 10 despite a leading zero: "\032" is byte 32, a space.
            // "\195\169" becomes two bytes, which only the final fromUtf8() joins into "é", so
            // decoding has to wait until all bytes are collected.
            bytes.append(static_cast<char>(field.mid(index + 1, 3).toInt()));
            // Skips the three digits; the loop's own increment moves past the backslash.
            index += 3;
        } else {
            bytes.append(field[++index]);
        }
    }
    return QString::fromUtf8(bytes);
}

QStringList txtStrings(const QByteArray &field)
{
    // Captures the text between each pair of quotes, so `"a=1" "b=2"` gives a=1 and b=2.
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    QStringList strings;
    for (const QRegularExpressionMatch &match : quoted.globalMatch(QString::fromUtf8(field))) {
        strings.append(match.captured(1));
    }
    return strings;
}

// Lines are "+;iface;proto;name;type;domain" when found and
// "=;iface;proto;name;type;domain;host;address;port;txt" when resolved.
std::vector<BrowsedService> parsed(const QByteArray &output, bool resolve)
{
    std::vector<BrowsedService> services;
    for (const QByteArray &line : output.split('\n')) {
        // Splitting before unescaping is what keeps names whole: a ';' within a name is still
        // written as "\059" here.
        const QList<QByteArray> fields = line.split(';');
        // A resolving run prints "+" lines too. Taking only "=" lines keeps entries without
        // address and port out of the result.
        if (resolve && fields.size() >= 10 && fields[0] == "=") {
            // The TXT strings may contain ';' themselves.
            const QByteArray txt = fields.mid(9).join(';');
            services.push_back(BrowsedService{unescaped(fields[3]), QString::fromUtf8(fields[6]),
                                              QString::fromUtf8(fields[7]), fields[8].toInt(), txtStrings(txt)});
        } else if (!resolve && fields.size() >= 6 && fields[0] == "+") {
            services.push_back(BrowsedService{unescaped(fields[3]), {}, {}, 0, {}});
        }
    }
    return services;
}

QByteArray run(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess process;
    process.start(program, arguments);
    // The wait also fails when the program cannot be started. That case, a timeout and a crash all
    // give exit code -1 and no output.
    if (!process.waitForFinished(processTimeoutMs) || process.exitStatus() != QProcess::NormalExit) {
        process.kill();
        process.waitForFinished();
        *exitCode = -1;
        return {};
    }
    *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

} // namespace

// Lets GoogleTest show a service in readable form when a comparison fails.
void PrintTo(const BrowsedService &service, std::ostream *out)
{
    *out << '"' << service.instanceName.toStdString() << "\" " << service.hostName.toStdString() << ' '
         << service.address.toStdString() << ':' << service.port << " [" << service.txt.join(' ').toStdString() << ']';
}

std::vector<BrowsedService> avahiBrowse(bool resolve)
{
    // --terminate makes the tool exit once it has listed the services known at present; without
    // it, it would keep running until the timeout.
    QStringList arguments{QStringLiteral("--parsable"), QStringLiteral("--terminate"),
                          QStringLiteral("--no-db-lookup")};
    if (resolve) {
        arguments.append(QStringLiteral("--resolve"));
    }
    arguments.append(QStringLiteral("_tamblix._tcp"));
    int exitCode = 0;
    const QByteArray output = run(QStringLiteral("avahi-browse"), arguments, &exitCode);
    // A failed run gives an empty list, just as a run that finds no services does.
    return exitCode == 0 ? parsed(output, resolve) : std::vector<BrowsedService>();
}

std::optional<BrowsedService> browsedService(const QString &instanceName, bool resolve)
{
    const std::vector<BrowsedService> services = avahiBrowse(resolve);
    // The match is exact, so "X" does not find "X #2". If a name is listed several times, for
    // instance once per interface, the first entry is returned.
    const auto found = std::ranges::find(services, instanceName, &BrowsedService::instanceName);
    if (found == services.end()) {
        return std::nullopt;
    }
    return *found;
}

bool avahiDaemonOnSystemBus()
{
    int exitCode = 0;
    const QByteArray reply =
        run(QStringLiteral("dbus-send"),
            {QStringLiteral("--system"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.freedesktop.DBus"),
             QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus.NameHasOwner"),
             QStringLiteral("string:org.freedesktop.Avahi")},
            &exitCode);
    return exitCode == 0 && reply.contains("boolean true");
}

} // namespace quillfern::testing
