#pragma once

#include "control/Clipboard.h"
#include "control/Clock.h"
#include "control/EventServices.h"
#include "control/InputPermission.h"
#include "control/KeyboardLayout.h"
#include "control/PointerLocation.h"
#include "platform/linux/session/SessionFacts.h"

#include <QDBusConnection>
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

// An X11 session injects through XTest. A Wayland session's DISPLAY leads
// only to Xwayland, whose XTest reaches X clients alone, so Wayland (and a
// session without any display) injects through the desktop's portal when it
// offers remote desktop: the desktop asks its user and applies no pointer
// acceleration twice. Without the portal it injects through uinput when it
// may.
InputBackendKind chooseInputBackend(const SessionFacts &facts);

// The services that put the phone's input into the session, of one kind,
// built once at start and kept for the life of the process.
class InputBackend {
public:
    virtual ~InputBackend() = default;

    virtual InputBackendKind kind() const = 0;
    virtual control::EventServices &events() = 0;
    virtual control::PointerLocation &pointer() = 0;
    virtual control::KeyboardLayout &layout() = 0;
    // The clipboard as this way into the session sees it: on X11 the
    // toolkit's; on Wayland the one the desktop shares with the
    // remote-desktop session, else Xwayland's selection, else the toolkit's.
    virtual control::Clipboard &clipboard() = 0;
    // Whether these services can inject now, asked again and again by the tray.
    virtual control::InputPermission &permission() = 0;
    // How input reaches the session, for the log: one short English phrase,
    // such as "XTest on display :0".
    virtual QString description() const = 0;
};

// What the backends are built on. `clock` and `toolkitClipboard` must
// outlive the backend.
struct InputBackendServices {
    const control::Clock &clock;
    control::Clipboard &toolkitClipboard;
    QDBusConnection sessionBus;
};

// The backend that chooseInputBackend() picks for `facts`, which must hold
// the portal's version where the session is not X11.
std::unique_ptr<InputBackend> createInputBackend(const SessionFacts &facts, const InputBackendServices &services);

} // namespace quillfern::platform
