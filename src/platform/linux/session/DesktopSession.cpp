/*
 * Works out, before the toolkit starts, whether a display server it could use is there, and words
 * the reason when none is. readDisplaySettings() gathers the choices from the command line and the
 * environment, and missingDesktop() checks the resulting platforms in turn through the probes
 * passed in. Each check returns an empty string for "no problem", and a single platform without a
 * problem is enough for the whole answer to be empty.
 */
#include "platform/linux/session/DesktopSession.h"

#include <QDir>

namespace quillfern::platform {

namespace {

// libwayland's socket when WAYLAND_DISPLAY is not set.
const QString defaultWaylandDisplay = QStringLiteral("wayland-0");

// The value after `option` (or its double-dash form) in the arguments, as
// the toolkit reads it; empty when it is not there.
QString optionValue(const QStringList &arguments, const QString &option)
{
    QString value;
    // Starts past the program's name and stops before the last argument, so an option at the very
    // end, with no value after it, is ignored. When an option is repeated, the last one wins.
    for (qsizetype i = 1; i + 1 < arguments.size(); ++i) {
        if (arguments[i] == option || arguments[i] == QLatin1Char('-') + option) {
            value = arguments[i + 1];
        }
    }
    return value;
}

// A platform's name without the arguments it may carry ("xcb:foo").
QStringList platformNames(const QString &list)
{
    // Keeps the order of the list: "wayland;xcb:foo" gives "wayland" and "xcb".
    QStringList names;
    for (const QString &entry : list.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        names << entry.section(QLatin1Char(':'), 0, 0);
    }
    return names;
}

QString x11Problem(const DisplaySettings &settings, const DisplayServerProbes &probes)
{
    if (settings.x11Display.isEmpty()) {
        return QStringLiteral("DISPLAY is not set");
    }
    if (!probes.x11ServerAnswers(settings.x11Display)) {
        return QStringLiteral("no X server answers at DISPLAY=%1").arg(settings.x11Display);
    }
    return {};
}

QString waylandProblem(const DisplaySettings &settings, const DisplayServerProbes &probes)
{
    const QString name = settings.waylandDisplay.isEmpty() ? defaultWaylandDisplay : settings.waylandDisplay;
    // An absolute WAYLAND_DISPLAY is a socket path by itself and needs no runtime directory. A
    // relative one is looked up there: "wayland-0" with /run/user/1000 gives
    // /run/user/1000/wayland-0.
    if (QDir::isRelativePath(name) && settings.runtimeDirectory.isEmpty()) {
        return QStringLiteral("XDG_RUNTIME_DIR is not set, so WAYLAND_DISPLAY=%1 names no socket").arg(name);
    }
    const QString socket = QDir::isRelativePath(name) ? settings.runtimeDirectory + QLatin1Char('/') + name : name;
    if (probes.socketExists(socket)) {
        return {};
    }
    if (settings.waylandDisplay.isEmpty()) {
        return QStringLiteral("WAYLAND_DISPLAY is not set and %1 does not exist").arg(socket);
    }
    return QStringLiteral("no Wayland compositor listens at WAYLAND_DISPLAY=%1 (%2 does not exist)").arg(name, socket);
}

// Why the platform cannot start, or empty when it can or when it needs no
// display server this check knows of.
QString platformProblem(const QString &platform, const DisplaySettings &settings, const DisplayServerProbes &probes)
{
    if (platform == QLatin1String("xcb")) {
        return x11Problem(settings, probes);
    }
    // The prefix also covers variants such as "wayland-egl". Names matched by neither test, such
    // as "offscreen", count as able to start.
    if (platform.startsWith(QLatin1String("wayland"))) {
        return waylandProblem(settings, probes);
    }
    return {};
}

} // namespace

DisplaySettings readDisplaySettings(const QProcessEnvironment &environment, const QStringList &arguments)
{
    DisplaySettings settings;
    const QString platformArgument = optionValue(arguments, QStringLiteral("-platform"));
    const QString platformVariable = environment.value(QStringLiteral("QT_QPA_PLATFORM"));
    // The command line outranks the environment, and the two lists are not merged. The text as
    // given, arguments included, is kept for the message, while the checks use the bare names.
    if (!platformArgument.isEmpty()) {
        settings.platforms = platformNames(platformArgument);
        settings.platformsAskedBy = QStringLiteral("-platform ") + platformArgument;
    } else if (!platformVariable.isEmpty()) {
        settings.platforms = platformNames(platformVariable);
        settings.platformsAskedBy = QStringLiteral("QT_QPA_PLATFORM=") + platformVariable;
    }
    const QString displayArgument = optionValue(arguments, QStringLiteral("-display"));
    settings.x11Display = displayArgument.isEmpty() ? environment.value(QStringLiteral("DISPLAY")) : displayArgument;
    settings.waylandDisplay = environment.value(QStringLiteral("WAYLAND_DISPLAY"));
    settings.runtimeDirectory = environment.value(QStringLiteral("XDG_RUNTIME_DIR"));
    return settings;
}

// Returns an empty string when the program can start, otherwise one line for the user. With
// "wayland;xcb", no compositor and an X server that answers, the Wayland problem is noted and then
// discarded, as xcb has none.
QString missingDesktop(const DisplaySettings &settings, const DisplayServerProbes &probes)
{
    const QString lead = QStringLiteral("needs a desktop session, but ");
    QStringList platforms = settings.platforms;
    // Left to itself, the toolkit tries Wayland where a compositor is named,
    // then X where a server is.
    if (platforms.isEmpty()) {
        // Without this case the list would stay empty, and the line would end after "but" with no
        // reason given.
        if (settings.waylandDisplay.isEmpty() && settings.x11Display.isEmpty()) {
            return lead + QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set");
        }
        if (!settings.waylandDisplay.isEmpty()) {
            platforms << QStringLiteral("wayland");
        }
        if (!settings.x11Display.isEmpty()) {
            platforms << QStringLiteral("xcb");
        }
    }
    QStringList problems;
    for (const QString &platform : platforms) {
        const QString problem = platformProblem(platform, settings, probes);
        if (problem.isEmpty()) {
            return {};
        }
        // Related platforms fail for the same reason: "wayland;wayland-egl" without a socket gives
        // one text twice, which is reported once.
        if (!problems.contains(problem)) {
            problems << problem;
        }
    }
    const QString line = lead + problems.join(QStringLiteral(", and "));
    // Both values go into one arg() call, so a percent sign followed by a digit inside the first
    // is not taken for a place marker.
    return settings.platformsAskedBy.isEmpty() ? line : QStringLiteral("%1 (%2)").arg(line, settings.platformsAskedBy);
}

} // namespace quillfern::platform
