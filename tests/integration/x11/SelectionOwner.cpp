#include "SelectionOwner.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

namespace quillfern::platform::x11::testing {

namespace {

struct FreeWithFree {
    void operator()(void *memory) const { std::free(memory); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeWithFree>;

} // namespace

SelectionOwner::SelectionOwner(Behaviour behaviour, const QByteArray &displayName)
    : m_behaviour(std::move(behaviour))
{
    int screenNumber = 0;
    xcb_connection_t *connection =
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    m_window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, 0, m_window, screens.data->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    m_clipboard = atom("CLIPBOARD");
    m_targets = atom("TARGETS");
    m_server = std::thread([this] { serve(); });
}

SelectionOwner::~SelectionOwner()
{
    if (m_connection == nullptr) {
        return;
    }
    // A message to its own window wakes the thread that waits for events.
    m_stopping = true;
    xcb_client_message_event_t wake{};
    wake.response_type = XCB_CLIENT_MESSAGE;
    wake.format = 32;
    wake.window = m_window;
    wake.type = m_targets;
    xcb_send_event(m_connection, 0, m_window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&wake));
    xcb_flush(m_connection);
    m_server.join();
    xcb_disconnect(m_connection);
}

std::uint32_t SelectionOwner::atom(const QByteArray &name) const
{
    const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(name.size()), name.constData()),
        nullptr));
    return reply ? reply->atom : 0;
}

bool SelectionOwner::takeSelection()
{
    if (m_connection == nullptr) {
        return false;
    }
    xcb_set_selection_owner(m_connection, m_window, m_clipboard, XCB_CURRENT_TIME);
    const Owned<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, m_clipboard), nullptr));
    return owner && owner->owner == m_window;
}

QByteArrayList SelectionOwner::askedFor() const
{
    const std::lock_guard lock(m_mutex);
    return m_askedFor;
}

void SelectionOwner::serve()
{
    std::vector<std::uint32_t> targets;
    for (const QByteArray &name : m_behaviour.targets) {
        targets.push_back(atom(name));
    }
    while (!m_stopping) {
        const Owned<xcb_generic_event_t> event(xcb_wait_for_event(m_connection));
        if (!event) {
            return;
        }
        if ((event->response_type & 0x7f) != XCB_SELECTION_REQUEST) {
            continue;
        }
        const auto *request = reinterpret_cast<const xcb_selection_request_event_t *>(event.get());
        const Owned<xcb_get_atom_name_reply_t> name(
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, request->target), nullptr));
        {
            const std::lock_guard lock(m_mutex);
            m_askedFor << (name ? QByteArray(xcb_get_atom_name_name(name.get()),
                                             xcb_get_atom_name_name_length(name.get()))
                                : QByteArray("?"));
        }
        std::this_thread::sleep_for(m_behaviour.answerDelay);

        xcb_selection_notify_event_t answer{};
        answer.response_type = XCB_SELECTION_NOTIFY;
        answer.time = request->time;
        answer.requestor = request->requestor;
        answer.selection = request->selection;
        answer.target = request->target;
        answer.property = XCB_ATOM_NONE;
        // It hands out nothing but its targets.
        if (request->target == m_targets && request->property != XCB_ATOM_NONE) {
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                                XCB_ATOM_ATOM, 32, static_cast<std::uint32_t>(targets.size()), targets.data());
            answer.property = request->property;
        }
        xcb_send_event(m_connection, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&answer));
        xcb_flush(m_connection);
    }
}

} // namespace quillfern::platform::x11::testing
