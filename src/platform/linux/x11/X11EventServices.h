#pragma once

#include "control/EventServices.h"
#include "platform/linux/x11/KeystrokeFinder.h"
#include "platform/linux/x11/LiveKeymap.h"
#include "platform/linux/x11/ScrollAccumulator.h"
#include "platform/linux/x11/SpareKeycodes.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/XTestDevice.h"

#include <array>
#include <cstdint>
#include <optional>

namespace quillfern::platform::x11 {

// Turns the phone's events into X input through XTEST, on the connection it
// is given, which must outlive it. Positions in logical points are scaled to
// device pixels by the connection's scale factor.
class X11EventServices final : public control::EventServices {
public:
    explicit X11EventServices(X11Connection &connection);
    ~X11EventServices() override;

    X11EventServices(const X11EventServices &) = delete;
    X11EventServices &operator=(const X11EventServices &) = delete;

    bool post(const control::SynthesizedEvent &event) override;

    // Lets go of every key and button this backend holds down, for when the
    // phone that pressed them is gone.
    void releaseAll();

private:
    // A modifier that a key event's flags can ask for, and the keys that
    // give it.
    struct FlagModifier {
        std::uint64_t flag;
        unsigned leftKeycode;
        unsigned rightKeycode;
    };
    static constexpr std::size_t mediaKeyCount = 7;

    bool postKeyboard(const control::KeyboardEvent &event);
    bool postMouse(const control::MouseEvent &event);
    bool postScroll(const control::ScrollWheelEvent &event);
    bool postText(const control::TextEvent &event);
    bool postMediaKey(const control::MediaKeyEvent &event);

    bool clickWheel(std::int64_t clicks, unsigned positiveButton, unsigned negativeButton);
    // Types a character through the layout's keystroke, or else on the spare
    // keycode its batch bound it to.
    bool typeCharacter(xkb_keysym_t keysym, const std::optional<Keystroke> &keystroke);
    bool typeKeystroke(const Keystroke &keystroke);
    // Refreshes the keymap after the server has caught up with this backend's
    // own input, so that the modifiers it holds are part of the state read.
    bool refreshKeymap();
    // A keycode that types keysym with no modifier: the layout's own key, or
    // else a spare keycode bound to it.
    std::optional<xkb_keycode_t> keycodeTyping(xkb_keysym_t keysym);

    X11Connection &m_connection;
    XTestDevice m_device;
    LiveKeymap m_keymap;
    KeystrokeFinder m_keystrokes;
    SpareKeycodes m_spares;
    ScrollAccumulator m_scroll;
    std::array<FlagModifier, 4> m_flagModifiers;
    // The keycode each media key went down on, so that its release finds it
    // even if the keymap changed in between; zero while up.
    std::array<xkb_keycode_t, mediaKeyCount> m_mediaKeycodes{};
};

} // namespace quillfern::platform::x11
