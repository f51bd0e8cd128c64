#include "platform/linux/x11/X11PointerLocation.h"

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace quillfern::platform::x11 {

namespace {

// Events handled one after the other come microseconds apart; a phone's
// finger sends one every few milliseconds, each of which is worth the round
// trip that sees the user's own mouse at once. An event within this time of
// the previous one may go on without waiting, and no answer may be later
// than this.
constexpr std::chrono::microseconds answerFreshFor{1000};
// Within a backlog, a query (and a read of the answers) this often is
// enough: each answer covers every motion posted before its query, and
// asking at every event would spend a system call on each side.
constexpr std::chrono::microseconds askEvery{100};

} // namespace

X11PointerLocation::X11PointerLocation(X11Connection &connection, const XTestDevice &device,
                                       const control::Clock &clock)
    : m_connection(connection)
    , m_device(device)
    , m_clock(clock)
{
}

X11PointerLocation::~X11PointerLocation()
{
    forgetAll();
}

control::Point X11PointerLocation::cursorLocation()
{
    if (!m_connection.isOpen()) {
        return {};
    }
    const TimePoint now = m_clock.now();
    const bool backToBack =
        !m_mustAskServer && now - m_lastCall <= answerFreshFor && now - m_lastSent <= answerFreshFor;
    m_lastCall = now;
    m_mustAskServer = false;
    std::optional<Position> position;
    if (backToBack && expectedPosition() && answersConfirmPosition(now)) {
        position = expectedPosition();
        if (now - m_lastSent >= askEvery) {
            send();
        }
    } else {
        forgetAll();
        position = livePosition();
        m_live = position;
        m_postedWhenLive = m_device.lastPosition();
        send();
    }
    if (!position) {
        return {};
    }
    const double scale = m_connection.scaleFactor();
    return control::Point{position->x / scale, position->y / scale};
}

void X11PointerLocation::forgetExpectedPosition()
{
    m_mustAskServer = true;
}

bool X11PointerLocation::answersConfirmPosition(TimePoint now)
{
    while (m_inFlightCount > 0) {
        const Query &oldest = m_inFlight[m_oldest];
        // A full ring or a late answer means the server has fallen behind:
        // its answer is waited for rather than guessed past.
        const bool mustWait = m_inFlightCount == maxInFlight || now - oldest.sentAt > answerFreshFor;
        if (!mustWait && now - oldest.sentAt < askEvery) {
            return true;
        }
        const Answer answer = readAnswer(oldest, mustWait);
        if (answer == Answer::pending) {
            return true;
        }
        m_oldest = (m_oldest + 1) % maxInFlight;
        --m_inFlightCount;
        if (answer == Answer::contradicts) {
            return false;
        }
    }
    return true;
}

X11PointerLocation::Answer X11PointerLocation::readAnswer(const Query &query, bool wait)
{
    xcb_connection_t *connection = XGetXCBConnection(m_connection.display());
    void *reply = nullptr;
    xcb_generic_error_t *error = nullptr;
    if (wait) {
        reply = xcb_query_pointer_reply(connection, xcb_query_pointer_cookie_t{query.sequence}, &error);
    } else if (xcb_poll_for_reply(connection, query.sequence, &reply, &error) == 0) {
        return Answer::pending;
    }
    std::free(error);
    if (reply == nullptr) {
        return Answer::contradicts;
    }
    const auto *pointer = static_cast<const xcb_query_pointer_reply_t *>(reply);
    // same_screen false only means the pointer is on another screen of a
    // multi-screen display; its root coordinates are still where it is.
    const Position answered{pointer->root_x, pointer->root_y};
    std::free(reply);
    return answered == query.expectedWhenSent ? Answer::confirms : Answer::contradicts;
}

std::optional<X11PointerLocation::Position> X11PointerLocation::livePosition()
{
    xcb_connection_t *connection = XGetXCBConnection(m_connection.display());
    xcb_generic_error_t *error = nullptr;
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(
        connection, xcb_query_pointer(connection, DefaultRootWindow(m_connection.display())), &error);
    std::free(error);
    // Nothing is selected on this connection, yet every client is sent
    // keyboard mapping notifications; waiting may have brought some in.
    m_connection.discardQueuedEvents();
    if (reply == nullptr) {
        return std::nullopt;
    }
    const Position position{reply->root_x, reply->root_y};
    std::free(reply);
    return position;
}

// Reading the answers first always leaves room for one more query.
void X11PointerLocation::send()
{
    xcb_connection_t *connection = XGetXCBConnection(m_connection.display());
    const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(connection, DefaultRootWindow(m_connection.display()));
    m_lastSent = m_clock.now();
    m_inFlight[(m_oldest + m_inFlightCount) % maxInFlight] = Query{cookie.sequence, m_lastSent, expectedPosition()};
    ++m_inFlightCount;
}

// The last live answer until the device moves the pointer; from then on
// where it moved it.
std::optional<X11PointerLocation::Position> X11PointerLocation::expectedPosition() const
{
    const std::optional<Position> &posted = m_device.lastPosition();
    if (posted == m_postedWhenLive) {
        return m_live;
    }
    return onScreen(*posted);
}

// The server keeps the pointer on the screen, whatever motion asks for; a
// layout of monitors that leaves parts of the screen out is left to the
// answers, which then contradict.
X11PointerLocation::Position X11PointerLocation::onScreen(Position position) const
{
    Display *display = m_connection.display();
    const int screen = DefaultScreen(display);
    return Position{std::clamp(position.x, 0, DisplayWidth(display, screen) - 1),
                    std::clamp(position.y, 0, DisplayHeight(display, screen) - 1)};
}

void X11PointerLocation::forgetAll()
{
    for (; m_inFlightCount > 0; --m_inFlightCount) {
        xcb_discard_reply(XGetXCBConnection(m_connection.display()), m_inFlight[m_oldest].sequence);
        m_oldest = (m_oldest + 1) % maxInFlight;
    }
}

} // namespace quillfern::platform::x11
