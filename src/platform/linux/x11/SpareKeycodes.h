#pragma once

#include "control/Clock.h"
#include "platform/linux/x11/KeycodeBinder.h"
#include "platform/linux/x11/LiveKeymap.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/XTestDevice.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillfern::platform::x11 {

// Keycodes that the current keymap leaves empty, lent out to type keysyms the
// layout lacks. The keymap is given back as found when this object goes.
//
// A client decodes a key press with a mapping it fetches when it gets round
// to the press, so what a lent keycode types must not change while a client
// may still be decoding it:
// - a keysym already bound is reused, and a new one goes to the keycode used
//   longest ago;
// - keysyms are bound in batches, every binding of a batch sent before its
//   first key is pressed: Xlib clients were seen to miss a mapping change
//   that arrived while they fetched the one before, and decode nothing;
// - a batch may change the mapping only once clients have had time to decode
//   the presses of the batch before it. Waiting for that is the caller's
//   business: this class never sleeps, it refuses the binding until then.
// Text with more distinct missing characters than there are spare keycodes is
// so typed in several batches, more slowly but right.
class SpareKeycodes {
public:
    enum class Reservation : std::uint8_t {
        reserved,
        // Every keycode is held down or already taken by the batch.
        full,
        // A keycode would change what it types while clients may still be
        // decoding the previous batch; nothing was reserved. Ask again once
        // untilRebind() has passed.
        tooEarly,
    };

    // Keysyms are bound through `binder`, which must outlive this object.
    SpareKeycodes(X11Connection &connection, LiveKeymap &keymap, const control::Clock &clock, KeycodeBinder &binder);
    ~SpareKeycodes();

    SpareKeycodes(const SpareKeycodes &) = delete;
    SpareKeycodes &operator=(const SpareKeycodes &) = delete;

    // Sets a keycode aside for `keysym` in the current batch, never one of
    // `held`. Reads the keymap as of its last refresh.
    Reservation reserve(xkb_keysym_t keysym, const XTestDevice::KeySet &held);
    // Sends the batch's new bindings and starts a new batch; false when the
    // server refused them, and then their keysyms have no keycode.
    bool commit();
    // The keycode that types `keysym` on its first level, if one was bound.
    std::optional<xkb_keycode_t> keycodeOf(xkb_keysym_t keysym) const;
    // Tells that the batch's keys have been sent, which starts the time
    // clients get to decode those on spare keycodes.
    void batchSent();
    // How long until a keycode may be bound anew; zero or less from then on.
    control::Clock::TimePoint::duration untilRebind() const { return rebindTime() - m_clock.now(); }

    // Every spare keycode, bound or not: layout lookups must not pick them,
    // since their keysym changes under the lookup's feet.
    const XTestDevice::KeySet &keycodes();

private:
    // How long a client may take to decode a press before the mapping may
    // change again: a client that keeps up with its events has read the press
    // within a few frames.
    static constexpr std::chrono::milliseconds decodingTime{100};

    struct Slot {
        xkb_keycode_t keycode;
        xkb_keysym_t boundKeysym;
        // What the server holds on the keycode as far as it took our
        // bindings: a refused one leaves it with this, to be given back.
        xkb_keysym_t serversKeysym;
        std::uint64_t lastUse;
        bool inBatch;
        bool unsent;
    };

    control::Clock::TimePoint rebindTime() const { return m_lastBatchSent + decodingTime; }
    void adoptKeymapIfChanged();
    bool isEmptyKey(xkb_keycode_t keycode) const;
    bool holdsOnly(xkb_keycode_t keycode, xkb_keysym_t keysym) const;

    X11Connection &m_connection;
    LiveKeymap &m_keymap;
    KeycodeBinder &m_binder;
    const control::Clock &m_clock;
    const XTestDevice::KeySet m_virtualKeyKeycodes;
    std::vector<Slot> m_slots;
    XTestDevice::KeySet m_keycodes;
    std::uint64_t m_adoptedGeneration = 0;
    std::uint64_t m_useCount = 0;
    control::Clock::TimePoint m_lastBatchSent;
    bool m_batchUsesSpares = false;
};

} // namespace quillfern::platform::x11
