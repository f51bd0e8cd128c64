#pragma once

#include "control/PhoneInputQueue.h"

#include <QDBusMessage>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace quillfern::platform::portal {

// One Notify* call of the remote-desktop portal, kept this small while it
// waits its turn: a phone that outruns the desktop may have hundreds of
// thousands waiting.
struct InputCall {
    enum class Method : std::uint8_t {
        pointerMotion,
        pointerButton,
        // Smooth scrolling; the end of a gesture is an axis call of its own.
        pointerAxis,
        pointerAxisEnd,
        keyboardKeycode,
    };

    Method method = Method::pointerMotion;
    // The pointer's dx and dy for motion and scrolling; the kernel's button
    // or key code and its state (1 pressed, 0 released) for the others.
    double first = 0;
    double second = 0;

    struct KeyChange {
        std::uint16_t code = 0;
        bool down = false;
    };

    // The call on the portal's session `sessionPath`.
    QDBusMessage message(const QString &sessionPath) const;
    // The key or button the call presses or lets go of; nullopt for motion
    // and scrolling.
    std::optional<KeyChange> keyChange() const;
};

// Calls wait one by one, each counting one against a bound.
inline std::size_t oneCall(const InputCall &)
{
    return 1;
}

// Calls waiting to be sent, each with the phone it was built for, in the
// order they came; the bound on them is the backend's to keep.
using WaitingCalls = control::PhoneQueue<InputCall, oneCall>;

} // namespace quillfern::platform::portal
