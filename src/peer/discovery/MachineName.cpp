#include "peer/discovery/MachineName.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSysInfo>

namespace quillfern::peer {
namespace {

// Characters a backslash escapes inside double quotes in an environment file;
// before any other character the backslash stays, as the shell keeps it.
bool isEscapedInDoubleQuotes(char c)
{
    return c == '"' || c == '\\' || c == '`' || c == '$';
}

// Decodes the value side of KEY=value the way systemd reads it: quotes are
// removed, and a backslash escapes the next character outside single quotes.
QByteArray unquotedValue(QByteArrayView text)
{
    QByteArray value;
    qsizetype index = 0;
    while (index < text.size()) {
        const char c = text[index++];
        if (c == '\'') {
            while (index < text.size() && text[index] != '\'') {
                value.append(text[index++]);
            }
            ++index;
        } else if (c == '"') {
            while (index < text.size() && text[index] != '"') {
                if (text[index] == '\\' && index + 1 < text.size() && isEscapedInDoubleQuotes(text[index + 1])) {
                    ++index;
                }
                value.append(text[index++]);
            }
            ++index;
        } else if (c == '\\' && index < text.size()) {
            value.append(text[index++]);
        } else {
            value.append(c);
        }
    }
    return value;
}

QString prettyHostnameIn(QByteArrayView machineInfo)
{
    QByteArray pretty;
    for (const QByteArray &line : machineInfo.toByteArray().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#') || trimmed.startsWith(';')) {
            continue;
        }
        const qsizetype equals = trimmed.indexOf('=');
        if (equals < 0 || trimmed.left(equals).trimmed() != "PRETTY_HOSTNAME") {
            continue;
        }
        // A later assignment overrides an earlier one, as when the shell
        // sources the file.
        pretty = unquotedValue(QByteArrayView(trimmed).sliced(equals + 1));
    }
    // Surrounding blanks would only misalign the name on the phone, and a
    // name of blanks is no name.
    return QString::fromUtf8(pretty).trimmed();
}

} // namespace

QString machineNameFrom(QByteArrayView machineInfo, const QString &hostName)
{
    const QString pretty = prettyHostnameIn(machineInfo);
    if (!pretty.isEmpty()) {
        return pretty;
    }
    if (!hostName.isEmpty()) {
        return hostName;
    }
    return QStringLiteral("Mac");
}

QString machineName(const QString &machineInfoPath)
{
    QFile machineInfo(machineInfoPath);
    // Most machines have no machine-info file: nobody set a pretty name.
    const QByteArray contents = machineInfo.open(QIODevice::ReadOnly) ? machineInfo.readAll() : QByteArray();
    return machineNameFrom(contents, QSysInfo::machineHostName());
}

} // namespace quillfern::peer
