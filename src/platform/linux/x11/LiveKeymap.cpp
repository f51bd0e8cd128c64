#include "platform/linux/x11/LiveKeymap.h"

#include "platform/linux/x11/XcbXkb.h"

#include <xkbcommon/xkbcommon-x11.h>

#include <cstdlib>

namespace quillfern::platform::x11 {

namespace {

// What a keymap is made of: a change to any of these parts changes what a key
// types.
constexpr std::uint16_t keymapParts = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS
                                      | XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS
                                      | XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS
                                      | XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;

constexpr std::uint16_t keymapEvents = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY;

// xcb hands out replies, errors and events in malloc'ed memory.
struct FreeDeleter {
    void operator()(void *memory) const { std::free(memory); }
};
template <typename T>
using XcbOwned = std::unique_ptr<T, FreeDeleter>;

} // namespace

LiveKeymap::LiveKeymap(const QByteArray &displayName)
{
    if (!connect(displayName) || !fetchKeymap() || !fetchKeyboardState()) {
        m_keymap.reset();
        m_state.reset();
    }
}

bool LiveKeymap::connect(const QByteArray &displayName)
{
    m_connection.reset(xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), nullptr));
    // xcb_connect never returns null; a failed connection is an error object.
    if (xcb_connection_has_error(m_connection.get()) != 0) {
        return false;
    }
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint8_t errorBase = 0;
    if (xkb_x11_setup_xkb_extension(m_connection.get(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                    XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, &major, &minor, &m_xkbEventBase, &errorBase)
        != 1) {
        return false;
    }
    m_deviceId = xkb_x11_get_core_keyboard_device_id(m_connection.get());
    if (m_deviceId == -1) {
        return false;
    }
    m_context.reset(xkb_context_new(
        static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
    if (m_context == nullptr) {
        return false;
    }
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    const xcb_void_cookie_t cookie =
        xcb_xkb_select_events_aux_checked(m_connection.get(), static_cast<xcb_xkb_device_spec_t>(m_deviceId),
                                          keymapEvents, 0, 0, keymapParts, keymapParts, &details);
    const XcbOwned<xcb_generic_error_t> error(xcb_request_check(m_connection.get(), cookie));
    return error == nullptr;
}

bool LiveKeymap::fetchKeymap()
{
    XkbKeymapHandle keymap(
        xkb_x11_keymap_new_from_device(m_context.get(), m_connection.get(), m_deviceId, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (keymap == nullptr) {
        return false;
    }
    XkbStateHandle state(xkb_state_new(keymap.get()));
    if (state == nullptr) {
        return false;
    }
    m_keymap = std::move(keymap);
    m_state = std::move(state);
    ++m_generation;
    applyKeyboardState();
    return true;
}

void LiveKeymap::applyKeyboardState()
{
    // The effective group stands in as the locked one: only the group that
    // keys type in matters here, not how the user got there. The returned
    // mask of changed components is of no use to a copy.
    xkb_state_update_mask(m_state.get(), m_keyboardState.depressedMods, m_keyboardState.latchedMods,
                          m_keyboardState.lockedMods, 0, 0, m_keyboardState.group);
}

bool LiveKeymap::fetchKeyboardState()
{
    xcb_generic_error_t *rawError = nullptr;
    const XcbOwned<xcb_xkb_get_state_reply_t> reply(xcb_xkb_get_state_reply(
        m_connection.get(), xcb_xkb_get_state(m_connection.get(), static_cast<xcb_xkb_device_spec_t>(m_deviceId)),
        &rawError));
    const XcbOwned<xcb_generic_error_t> error(rawError);
    if (reply == nullptr) {
        return false;
    }
    m_keyboardState = xkb::KeyboardState{reply->baseMods, reply->latchedMods, reply->lockedMods, reply->group};
    applyKeyboardState();
    return true;
}

bool LiveKeymap::keymapChangeAnnounced()
{
    bool announced = false;
    while (const XcbOwned<xcb_generic_event_t> event{xcb_poll_for_queued_event(m_connection.get())}) {
        // The second byte of an XKB event, which xcb's generic event calls
        // pad0, is the XKB event type.
        const bool isXkbEvent = (event->response_type & 0x7f) == m_xkbEventBase;
        if (isXkbEvent && (event->pad0 == XCB_XKB_NEW_KEYBOARD_NOTIFY || event->pad0 == XCB_XKB_MAP_NOTIFY)) {
            announced = true;
        }
    }
    return announced;
}

bool LiveKeymap::refresh()
{
    if (!isValid() || xcb_connection_has_error(m_connection.get()) != 0) {
        return false;
    }
    // The state reply comes after every event the server sent before it, so
    // a layout switch that finished before this call is seen now.
    if (!fetchKeyboardState()) {
        return false;
    }
    // A failed fetch leaves the keymap stale, so the next refresh tries again
    // although the announcement has been consumed.
    m_keymapStale = keymapChangeAnnounced() || m_keymapStale;
    if (m_keymapStale && !fetchKeymap()) {
        return false;
    }
    m_keymapStale = false;
    return true;
}

} // namespace quillfern::platform::x11
