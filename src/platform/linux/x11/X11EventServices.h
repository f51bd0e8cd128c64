#pragma once

#include "control/Clock.h"
#include "control/EventServices.h"
#include "control/PhoneInputQueue.h"
#include "platform/linux/input/ScrollAccumulator.h"
#include "platform/linux/x11/KeycodeBinder.h"
#include "platform/linux/x11/LiveKeymap.h"
#include "platform/linux/x11/SpareKeycodes.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/XTestDevice.h"
#include "platform/linux/xkb/KeystrokeFinder.h"
#include "platform/linux/xkb/MediaKeys.h"

#include <QTimer>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillfern::platform::x11 {

// Turns the phone's events into X input through XTEST, on the connection it
// is given, which must outlive it. Positions in logical points are scaled to
// device pixels by the connection's scale factor.
//
// It never sleeps: when clients need time to decode a batch of characters on
// spare keycodes before those are bound anew, the rest of the text waits for
// a timer of the event loop, and so does every event posted after it, each
// phone's in its order (see PhoneInputQueue). Lives on the thread of its
// event loop, the GUI thread.
class X11EventServices final : public control::EventServices {
public:
    // Spare keycodes get their keysyms through `binder` when one is given,
    // which must outlive this object, and from the connection's server
    // otherwise.
    X11EventServices(X11Connection &connection, const control::Clock &clock, KeycodeBinder *binder = nullptr);
    ~X11EventServices() override;

    X11EventServices(const X11EventServices &) = delete;
    X11EventServices &operator=(const X11EventServices &) = delete;

    // True also for an event that has to wait, a text between two of its
    // batches or anything posted behind one: it was accepted, and is posted
    // or refused when its turn comes.
    using control::EventServices::isOverloaded;
    using control::EventServices::post;
    bool post(const control::SynthesizedEvent &event, control::PhoneId phone) override;

    void endPhone(control::PhoneId phone) override;
    void releaseAll() override;
    bool isOverloaded(control::PhoneId phone) const override { return m_backlog.isOverloaded(phone); }

    const XTestDevice &device() const { return m_device; }
    // The server's keymap as this backend reads it, for whoever else needs
    // the current layout: one connection follows it for all.
    LiveKeymap &keymap() { return m_keymap; }

private:
    enum class Outcome : std::uint8_t {
        posted,
        failed,
        // Clients are still decoding a batch typed on spare keycodes; the
        // event is run again once the mapping may change.
        waiting,
    };

    Outcome run(const control::SynthesizedEvent &event);
    // Forgets the text under way and lets go of everything held.
    void releaseHeld();
    // Runs the waiting events in turn, until one of them has to wait again.
    void runBacklog();
    void runBacklogAtRebindTime();

    bool postKeyboard(const control::KeyboardEvent &event);
    bool postMouse(const control::MouseEvent &event);
    bool postScroll(const control::ScrollWheelEvent &event);
    // Starts a text, or goes on with the one at the front of the backlog.
    Outcome postText(const control::TextEvent &event);
    bool planText(const QString &text);
    Outcome typePlannedText();
    Outcome postMediaKey(const control::MediaKeyEvent &event);

    bool clickWheel(std::int64_t clicks, unsigned positiveButton, unsigned negativeButton);
    // Types a character through the layout's keystroke, or else on the spare
    // keycode its batch bound it to; false when it was not typed.
    bool typeCharacter(const xkb::CharacterKeystroke &character);
    // Drops the rest of the text under way: what follows a character that
    // could not be typed must not come out with a hole in it.
    Outcome stopText(const char *reason);
    // Refreshes the keymap after the server has caught up with this backend's
    // own input, so that the modifiers it holds are part of the state read.
    bool refreshKeymap();

    X11Connection &m_connection;
    XTestDevice m_device;
    LiveKeymap m_keymap;
    xkb::KeystrokeFinder m_keystrokes;
    ServerKeycodeBinder m_serverBinder;
    SpareKeycodes m_spares;
    ScrollAccumulator m_scroll;
    // The keycode each media key went down on, so that its release finds it
    // even if the keymap changed in between; zero while up.
    std::array<xkb_keycode_t, xkb::mediaKeys.size()> m_mediaKeycodes{};
    // Events waiting behind one that has to wait, that one the front.
    control::PhoneInputQueue m_backlog{control::InputQueueBound::longestText};
    // The characters of the text being typed, planned against the keymap of
    // the moment it started, and how many of them are done. A text that had
    // to wait is the front of the waiting input, and nothing else of this backend
    // runs before it is done: only a layout switch during one of its pauses
    // could make the plan stale.
    std::vector<xkb::CharacterKeystroke> m_plan;
    std::size_t m_plannedDone = 0;
    QTimer m_backlogTimer;
};

} // namespace quillfern::platform::x11
