#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

namespace quillfern::platform {

// Where the toolkit will look for a display server on this start.
struct DisplaySettings {
    // The platforms asked for, in the order to try them (QT_QPA_PLATFORM, or
    // the -platform argument, which wins); empty leaves the choice to the
    // session's variables.
    QStringList platforms;
    // How the platforms were asked for, for the message: "QT_QPA_PLATFORM=xcb".
    QString platformsAskedBy;
    // DISPLAY, or the -display argument, which wins.
    QString x11Display;
    QString waylandDisplay;
    QString runtimeDirectory;
};

DisplaySettings readDisplaySettings(const QProcessEnvironment &environment, const QStringList &arguments);

// How to tell whether a display server listens.
struct DisplayServerProbes {
    std::function<bool(const QString &display)> x11ServerAnswers;
    std::function<bool(const QString &path)> socketExists;
};

// Why no window can be shown on this start, as one line that names the
// variable at fault; empty when one of the platforms to try can start.
// Platforms that draw without a display server (offscreen, minimal, a
// framebuffer) are taken at their word.
QString missingDesktop(const DisplaySettings &settings, const DisplayServerProbes &probes);

} // namespace quillfern::platform
