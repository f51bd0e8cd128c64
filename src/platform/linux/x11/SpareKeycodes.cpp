#include "platform/linux/x11/SpareKeycodes.h"

#include "platform/linux/xkb/VirtualKeyTable.h"

#include <algorithm>
#include <memory>

#include <X11/Xlib.h>

namespace quillfern::platform::x11 {

namespace {

// A phone key must keep typing what the layout says, so the keys the virtual
// key table can press are never lent out, even when the layout leaves them
// empty.
XTestDevice::KeySet virtualKeyKeycodes()
{
    XTestDevice::KeySet keycodes;
    for (const xkb::VirtualKeyCode &key : xkb::virtualKeyCodes) {
        const xkb_keycode_t keycode = key.evdevCode + xkb::evdevKeycodeOffset;
        if (keycode <= xkb::highestXKeycode) {
            keycodes.set(keycode);
        }
    }
    return keycodes;
}

struct XFreeDeleter {
    void operator()(KeySym *keysyms) const { XFree(keysyms); }
};

} // namespace

SpareKeycodes::SpareKeycodes(X11Connection &connection, LiveKeymap &keymap, const control::Clock &clock,
                             KeycodeBinder &binder)
    : m_connection(connection)
    , m_keymap(keymap)
    , m_binder(binder)
    , m_clock(clock)
    , m_virtualKeyKeycodes(virtualKeyKeycodes())
{
}

SpareKeycodes::~SpareKeycodes()
{
    bool restored = false;
    for (const Slot &slot : m_slots) {
        if (slot.boundKeysym == XKB_KEY_NoSymbol) {
            continue;
        }
        // A layout switch since the binding may have given the keycode a key
        // of its own: only a keycode still holding our keysym is emptied.
        int keysymsPerKeycode = 0;
        const std::unique_ptr<KeySym, XFreeDeleter> current(
            XGetKeyboardMapping(m_connection.display(), static_cast<KeyCode>(slot.keycode), 1, &keysymsPerKeycode));
        if (current == nullptr || keysymsPerKeycode < 1 || current.get()[0] != slot.boundKeysym) {
            continue;
        }
        KeySym noSymbol = NoSymbol;
        XChangeKeyboardMapping(m_connection.display(), static_cast<int>(slot.keycode), 1, &noSymbol, 1);
        restored = true;
    }
    // A failure is logged by the connection, and at this point there is
    // nothing left to do about it.
    if (restored) {
        m_connection.waitForServer();
    }
}

SpareKeycodes::Reservation SpareKeycodes::reserve(xkb_keysym_t keysym, const XTestDevice::KeySet &held)
{
    adoptKeymapIfChanged();
    Slot *chosen = nullptr;
    for (Slot &slot : m_slots) {
        if (slot.boundKeysym == keysym) {
            chosen = &slot;
            break;
        }
        const bool free = !slot.inBatch && !held.test(slot.keycode);
        if (free && (chosen == nullptr || slot.lastUse < chosen->lastUse)) {
            chosen = &slot;
        }
    }
    if (chosen == nullptr) {
        return Reservation::full;
    }
    if (chosen->boundKeysym != keysym) {
        if (m_clock.now() < rebindTime()) {
            return Reservation::tooEarly;
        }
        chosen->boundKeysym = keysym;
        chosen->unsent = true;
    }
    chosen->inBatch = true;
    chosen->lastUse = ++m_useCount;
    m_batchUsesSpares = true;
    return Reservation::reserved;
}

bool SpareKeycodes::commit()
{
    std::vector<KeycodeBinder::Binding> bindings;
    for (const Slot &slot : m_slots) {
        if (slot.unsent) {
            bindings.push_back({slot.keycode, slot.boundKeysym});
        }
    }
    const bool accepted = bindings.empty() || m_binder.bind(bindings);
    for (Slot &slot : m_slots) {
        if (slot.unsent && accepted) {
            slot.serversKeysym = slot.boundKeysym;
        } else if (slot.unsent) {
            // A refused binding types nothing, and the keycode keeps what it
            // held, which is ours to give back when this object goes.
            slot.boundKeysym = slot.serversKeysym;
        }
        slot.unsent = false;
        slot.inBatch = false;
    }
    return accepted;
}

void SpareKeycodes::batchSent()
{
    if (m_batchUsesSpares) {
        // The time starts once the server has delivered the presses: a busy
        // server must not eat into the clients' share.
        m_connection.waitForServer();
        m_lastBatchSent = m_clock.now();
        m_batchUsesSpares = false;
    }
}

std::optional<xkb_keycode_t> SpareKeycodes::keycodeOf(xkb_keysym_t keysym) const
{
    const auto bound =
        std::find_if(m_slots.begin(), m_slots.end(), [keysym](const Slot &slot) { return slot.boundKeysym == keysym; });
    if (bound == m_slots.end()) {
        return std::nullopt;
    }
    return bound->keycode;
}

const XTestDevice::KeySet &SpareKeycodes::keycodes()
{
    adoptKeymapIfChanged();
    return m_keycodes;
}

void SpareKeycodes::adoptKeymapIfChanged()
{
    if (m_adoptedGeneration == m_keymap.generation()) {
        return;
    }
    m_adoptedGeneration = m_keymap.generation();
    xkb_keymap *keymap = m_keymap.keymap();
    std::vector<Slot> adopted;
    const xkb_keycode_t last = std::min(xkb_keymap_max_keycode(keymap), xkb::highestXKeycode);
    for (xkb_keycode_t keycode = xkb_keymap_min_keycode(keymap); keycode <= last; ++keycode) {
        if (m_virtualKeyKeycodes.test(keycode)) {
            continue;
        }
        const auto previous = std::find_if(m_slots.begin(), m_slots.end(),
                                           [keycode](const Slot &slot) { return slot.keycode == keycode; });
        const bool stillOurs = previous != m_slots.end() && previous->boundKeysym != XKB_KEY_NoSymbol
                               && holdsOnly(keycode, previous->boundKeysym);
        if (stillOurs) {
            adopted.push_back(*previous);
        } else if (isEmptyKey(keycode)) {
            adopted.push_back(Slot{keycode, XKB_KEY_NoSymbol, XKB_KEY_NoSymbol,
                                   previous != m_slots.end() ? previous->lastUse : 0, false, false});
        }
    }
    m_slots = std::move(adopted);
    m_keycodes.reset();
    for (const Slot &slot : m_slots) {
        m_keycodes.set(slot.keycode);
    }
}

bool SpareKeycodes::isEmptyKey(xkb_keycode_t keycode) const
{
    xkb_keymap *keymap = m_keymap.keymap();
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap, keycode);
    for (xkb_layout_index_t layout = 0; layout < layouts; ++layout) {
        const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, keycode, layout);
        for (xkb_level_index_t level = 0; level < levels; ++level) {
            const xkb_keysym_t *keysyms = nullptr;
            if (xkb_keymap_key_get_syms_by_level(keymap, keycode, layout, level, &keysyms) > 0) {
                return false;
            }
        }
    }
    return true;
}

bool SpareKeycodes::holdsOnly(xkb_keycode_t keycode, xkb_keysym_t keysym) const
{
    xkb_keymap *keymap = m_keymap.keymap();
    const xkb_keysym_t *keysyms = nullptr;
    return xkb_keymap_num_layouts_for_key(keymap, keycode) == 1
           && xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, 0, &keysyms) == 1 && keysyms[0] == keysym;
}

} // namespace quillfern::platform::x11
