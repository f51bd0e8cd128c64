#pragma once

#include "control/Clipboard.h"
#include "control/Clock.h"
#include "control/EventServices.h"
#include "control/InputPermission.h"
#include "control/KeyboardLayout.h"
#include "control/PointerLocation.h"
#include "control/SystemServices.h"

#include <QProcessEnvironment>
#include <QString>

#include <memory>

namespace quillfern::platform {

enum class InputBackendKind {
    // XTest on the X server of DISPLAY.
    x11,
    // The desktop's remote-desktop portal, which asks the user through the
    // desktop's own dialog and injects as the compositor's own input.
    portal,
    // A virtual device of the kernel, which every Wayland compositor reads.
    uinput,
    // Nothing can inject: the session is Wayland (or has no display), no
    // portal offers remote desktop and /dev/uinput cannot be written.
    none,
};

// What decides the backend, read once at start.
struct SessionFacts {
    // XDG_SESSION_TYPE: "x11", "wayland", "tty" or empty.
    QString sessionType;
    bool hasWaylandDisplay = false;
    bool hasX11Display = false;
    bool uinputWritable = false;
    // The version of the remote-desktop interface that the desktop's portal
    // offers on the session bus; 0 when none does. Only asked of sessions
    // that are not X11.
    unsigned remoteDesktopPortalVersion = 0;
};

// Everything but the portal's version, which takes a question on the bus.
SessionFacts readSessionFacts(const QProcessEnvironment &environment, const QString &uinputPath);

// Whether the session is not X11, so that XTest would reach X clients alone.
bool needsWaylandInput(const SessionFacts &facts);

// An X11 session injects through XTest. A Wayland session's DISPLAY leads
// only to Xwayland, whose XTest reaches X clients alone, so Wayland (and a
// session without any display) injects through the desktop's portal when it
// offers remote desktop: the desktop asks its user and applies no pointer
// acceleration twice. Without the portal it injects through uinput when it
// may.
InputBackendKind chooseInputBackend(const SessionFacts &facts);

// The services that put the phone's input into the session, of one kind,
// built once at start and kept for the life of the process. Whether they can
// inject is asked again and again by the tray.
class InputBackend : public control::InputPermission {
public:
    // `clock` and `toolkitClipboard` must outlive the backend.
    // `portalVersion` is the portal's remote-desktop version, for the portal
    // kind.
    static std::unique_ptr<InputBackend> create(InputBackendKind kind, unsigned portalVersion,
                                                const control::Clock &clock, control::Clipboard &toolkitClipboard);

    virtual InputBackendKind kind() const = 0;
    virtual control::EventServices &events() = 0;
    virtual control::PointerLocation &pointer() = 0;
    virtual control::KeyboardLayout &layout() = 0;
    virtual control::DisplayPower &displayPower() = 0;
    // The clipboard as this way into the session sees it: on X11 the
    // toolkit's; on Wayland the one the desktop shares with the
    // remote-desktop session, else Xwayland's selection, else the toolkit's.
    virtual control::Clipboard &clipboard() = 0;
    // How input reaches the session, for the log: one short English phrase,
    // such as "XTest on display :0".
    virtual QString description() const = 0;
};

} // namespace quillfern::platform
