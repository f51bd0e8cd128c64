#include "platform/linux/autostart/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <map>
#include <optional>

namespace quillfern::platform {

namespace {

const QString entryFileName = QStringLiteral("quillfern.desktop");
const QString mainGroup = QStringLiteral("[Desktop Entry]");

// Characters that make the desktop's Exec parser split or interpret an
// argument unless it is quoted.
const QString reservedInExec = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");

// Inside double quotes, these four keep their meaning unless escaped.
const QString escapedInQuotes = QStringLiteral("\"`$\\");

// The keys of the main group, or nothing for a file without one, which
// is no desktop entry and which the session skips.
std::optional<std::map<QString, QString>> mainGroupOf(const QString &entry)
{
    std::optional<std::map<QString, QString>> keys;
    bool inMainGroup = false;
    for (const QString &rawLine : entry.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == mainGroup;
            if (inMainGroup && !keys) {
                keys.emplace();
            }
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inMainGroup && equals > 0) {
            (*keys)[line.left(equals).trimmed()] = line.mid(equals + 1).trimmed();
        }
    }
    return keys;
}

} // namespace

AutostartEntry::AutostartEntry(QString folder, QString program)
    : m_folder(std::move(folder))
    , m_program(std::move(program))
{
}

QString AutostartEntry::userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString AutostartEntry::filePath() const
{
    return m_folder + QLatin1Char('/') + entryFileName;
}

bool AutostartEntry::isEnabled() const
{
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    const auto keys = mainGroupOf(QString::fromUtf8(file.readAll()));
    if (!keys) {
        return false;
    }
    const auto value = [&keys](const QString &key) {
        const auto found = keys->find(key);
        return found == keys->end() ? QString() : found->second;
    };
    return value(QStringLiteral("Hidden")) != QLatin1String("true")
           && value(QStringLiteral("X-GNOME-Autostart-enabled")) != QLatin1String("false");
}

bool AutostartEntry::setEnabled(bool enabled, QString *error) const
{
    return enabled ? write(error) : remove(error);
}

QString AutostartEntry::execValue(const QString &program)
{
    QString argument;
    const bool quoted = std::any_of(program.begin(), program.end(), [](QChar c) { return reservedInExec.contains(c); });
    for (const QChar c : program) {
        if (quoted && escapedInQuotes.contains(c)) {
            argument += QLatin1Char('\\');
        }
        // A lone percent sign would start a field code.
        argument += c == QLatin1Char('%') ? QStringLiteral("%%") : QString(c);
    }
    if (quoted) {
        argument = QLatin1Char('"') + argument + QLatin1Char('"');
    }
    // The value is a string before it is a command line: its own escapes
    // are undone first, so backslashes double again and line breaks are
    // written as escapes.
    argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    argument.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    argument.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    argument.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return argument;
}

bool AutostartEntry::write(QString *error) const
{
    if (!QDir().mkpath(m_folder)) {
        *error = QStringLiteral("cannot create the folder %1").arg(m_folder);
        return false;
    }
    // QSaveFile writes through a link, which could put the entry into
    // another folder, even a system one: the link itself is replaced.
    if (QFileInfo(filePath()).isSymLink() && !QFile::remove(filePath())) {
        *error = QStringLiteral("cannot replace the link %1").arg(filePath());
        return false;
    }
    const QString entry = mainGroup
                          + QStringLiteral("\n"
                                           "Type=Application\n"
                                           "Name=Quillfern\n"
                                           "Exec=%1\n"
                                           "Icon=quillfern\n"
                                           "Terminal=false\n"
                                           "X-GNOME-Autostart-enabled=true\n")
                                .arg(execValue(m_program));
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(filePath(), file.errorString());
        return false;
    }
    return true;
}

bool AutostartEntry::remove(QString *error) const
{
    QFile file(filePath());
    const QFileInfo info(filePath());
    if (!info.exists() && !info.isSymLink()) {
        return true;
    }
    if (!file.remove()) {
        *error = QStringLiteral("cannot remove %1: %2").arg(filePath(), file.errorString());
        return false;
    }
    return true;
}

} // namespace quillfern::platform
