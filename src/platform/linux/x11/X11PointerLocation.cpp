#include "platform/linux/x11/X11PointerLocation.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <utility>

namespace quillfern::platform::x11 {

namespace {

// Events handled one after the other come microseconds apart; a phone's
// finger sends one every few milliseconds, each of which is worth the round
// trip that sees the user's own mouse at once. Within this much time an
// answer may stand in for the live position.
constexpr std::chrono::microseconds answerFreshFor{1000};

} // namespace

X11PointerLocation::X11PointerLocation(X11Connection &connection, const XTestDevice &device)
    : m_connection(connection)
    , m_device(device)
{
}

X11PointerLocation::~X11PointerLocation()
{
    if (m_inFlight) {
        forget(*m_inFlight);
    }
}

control::Point X11PointerLocation::cursorLocation()
{
    if (!m_connection.isOpen()) {
        return {};
    }
    const std::optional<Query> earlier = std::exchange(m_inFlight, std::nullopt);
    // Sent after every motion so far, this query asks for the live position.
    const Query current = send();
    std::optional<Position> position = earlier ? positionFromEarlierQuery(*earlier) : std::nullopt;
    if (position) {
        m_inFlight = current;
    } else {
        position = answer(current);
        // Nothing is selected on this connection, yet every client is sent
        // keyboard mapping notifications; waiting may have brought some in.
        m_connection.discardQueuedEvents();
        m_inFlight = send();
    }
    if (!position) {
        return {};
    }
    const double scale = m_connection.scaleFactor();
    return control::Point{position->x / scale, position->y / scale};
}

X11PointerLocation::Query X11PointerLocation::send()
{
    xcb_connection_t *connection = XGetXCBConnection(m_connection.display());
    const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(connection, DefaultRootWindow(m_connection.display()));
    return Query{cookie.sequence, Clock::now(), m_device.lastPosition()};
}

std::optional<X11PointerLocation::Position> X11PointerLocation::answer(const Query &query)
{
    xcb_connection_t *connection = XGetXCBConnection(m_connection.display());
    xcb_generic_error_t *error = nullptr;
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(connection, xcb_query_pointer_cookie_t{query.sequence}, &error);
    std::free(error);
    if (reply == nullptr) {
        return std::nullopt;
    }
    // same_screen false only means the pointer is on another screen of a
    // multi-screen display; its root coordinates are still where it is.
    const Position position{reply->root_x, reply->root_y};
    std::free(reply);
    return position;
}

void X11PointerLocation::forget(const Query &query)
{
    xcb_discard_reply(XGetXCBConnection(m_connection.display()), query.sequence);
}

std::optional<X11PointerLocation::Position> X11PointerLocation::positionFromEarlierQuery(const Query &query)
{
    if (Clock::now() - query.sentAt > answerFreshFor || !query.postedWhenSent) {
        forget(query);
        return std::nullopt;
    }
    const std::optional<Position> answered = answer(query);
    if (answered != query.postedWhenSent) {
        return std::nullopt;
    }
    return m_device.lastPosition();
}

} // namespace quillfern::platform::x11
