#pragma once

#include "platform/linux/xkb/XkbRuleNames.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

namespace quillfern::platform {

// What the desktop session offers this process, read once at start: which
// way input goes, which display power applies and where each looks are
// decided from these alone, so that nothing else reads the environment.
struct SessionFacts {
    // XDG_SESSION_TYPE in lower case: "x11", "wayland", "tty" or empty.
    QString sessionType;
    // WAYLAND_DISPLAY and DISPLAY; empty where unset.
    QByteArray waylandDisplay;
    QByteArray x11Display;
    // The virtual input device's node, and whether this process may write it.
    QString uinputPath;
    bool uinputWritable = false;
    // The version of the remote-desktop interface that the desktop's portal
    // offers on the session bus; 0 when none does. Only asked of sessions
    // that are not X11.
    unsigned remoteDesktopPortalVersion = 0;
    // The keyboard a Wayland compositor starts with, for backends that
    // cannot ask the compositor.
    xkb::XkbRuleNames keyboard;
    // Where the portal's restore token is kept.
    QString restoreTokenPath;
};

// Everything but the portal's version, which takes a question on the bus.
SessionFacts readSessionFacts(const QProcessEnvironment &environment, const QString &uinputPath,
                              const QString &keyboardFile);

// Whether the session is not X11, so that XTest would reach X clients alone.
bool needsWaylandInput(const SessionFacts &facts);

} // namespace quillfern::platform
