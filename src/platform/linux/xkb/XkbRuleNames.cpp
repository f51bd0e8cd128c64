#include "platform/linux/xkb/XkbRuleNames.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>

#include <optional>

namespace quillfern::platform::xkb {

namespace {

// The value of one KEY=value line: in double or single quotes, or else up
// to the first blank, as a shell would split it. Nullopt for a quote that is
// never closed.
std::optional<QString> assignedValue(const QString &text)
{
    if (text.startsWith(QLatin1Char('"')) || text.startsWith(QLatin1Char('\''))) {
        const qsizetype closing = text.indexOf(text.front(), 1);
        if (closing < 0) {
            return std::nullopt;
        }
        return text.mid(1, closing - 1);
    }
    const qsizetype blank = text.indexOf(QRegularExpression(QStringLiteral("\\s")));
    return blank < 0 ? text : text.left(blank);
}

QHash<QString, QString> readAssignments(const QString &path)
{
    QHash<QString, QString> assignments;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return assignments;
    }
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (line.startsWith(QLatin1Char('#')) || equals <= 0) {
            continue;
        }
        if (const auto value = assignedValue(line.mid(equals + 1))) {
            assignments.insert(line.left(equals), *value);
        }
    }
    return assignments;
}

XkbRuleNames environmentNames(const QProcessEnvironment &environment)
{
    return {environment.value(QStringLiteral("XKB_DEFAULT_RULES")),
            environment.value(QStringLiteral("XKB_DEFAULT_MODEL")),
            environment.value(QStringLiteral("XKB_DEFAULT_LAYOUT")),
            environment.value(QStringLiteral("XKB_DEFAULT_VARIANT")),
            environment.value(QStringLiteral("XKB_DEFAULT_OPTIONS"))};
}

XkbRuleNames fileNames(const QString &path)
{
    const QHash<QString, QString> assignments = readAssignments(path);
    // The file names no rules: the console and the session use the default.
    return {{},
            assignments.value(QStringLiteral("XKBMODEL")),
            assignments.value(QStringLiteral("XKBLAYOUT")),
            assignments.value(QStringLiteral("XKBVARIANT")),
            assignments.value(QStringLiteral("XKBOPTIONS"))};
}

QString firstSet(const QString &preferred, const QString &fallback)
{
    return preferred.isEmpty() ? fallback : preferred;
}

} // namespace

XkbRuleNames readRuleNames(const QProcessEnvironment &environment, const QString &keyboardFile)
{
    const XkbRuleNames fromEnvironment = environmentNames(environment);
    const XkbRuleNames fromFile = fileNames(keyboardFile);
    XkbRuleNames names;
    names.rules = firstSet(fromEnvironment.rules, fromFile.rules);
    names.model = firstSet(fromEnvironment.model, fromFile.model);
    names.options = firstSet(fromEnvironment.options, fromFile.options);
    // A variant names a variant of one particular layout.
    const XkbRuleNames &layoutSource = fromEnvironment.layout.isEmpty() ? fromFile : fromEnvironment;
    names.layout = layoutSource.layout;
    names.variant = layoutSource.layout.isEmpty() ? QString() : layoutSource.variant;
    return names;
}

} // namespace quillfern::platform::xkb
