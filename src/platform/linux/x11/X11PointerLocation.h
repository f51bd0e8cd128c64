#pragma once

#include "control/PointerLocation.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/XTestDevice.h"

#include <chrono>
#include <optional>

namespace quillfern::platform::x11 {

// Reads the pointer from the X server, in logical points. The connection and
// the device that posts this backend's motion must outlive it.
//
// Asking the server costs a round trip, which would cap a backlog of moves at
// the server's round-trip rate. So one query always stays in flight: an event
// that comes right after the previous one takes that query's answer instead
// of waiting for a new one. The answer is used only when it shows the pointer
// exactly where the device had last put it when the query left; the position
// is then where the device has put it since. Anything else (the user's own
// mouse, a screen edge, another program), and any answer older than a
// moment, costs a round trip for the live position.
class X11PointerLocation final : public control::PointerLocation {
public:
    X11PointerLocation(X11Connection &connection, const XTestDevice &device);
    ~X11PointerLocation() override;

    X11PointerLocation(const X11PointerLocation &) = delete;
    X11PointerLocation &operator=(const X11PointerLocation &) = delete;

    control::Point cursorLocation() override;

private:
    using Clock = std::chrono::steady_clock;
    using Position = XTestDevice::Position;

    struct Query {
        unsigned int sequence;
        Clock::time_point sentAt;
        // The device's position when the query left; every motion posted
        // before it is part of the answer.
        std::optional<Position> postedWhenSent;
    };

    Query send();
    // Waits for the answer; empty when the connection is broken.
    std::optional<Position> answer(const Query &query);
    void forget(const Query &query);
    // The position an earlier query stands for now, if it may stand in.
    std::optional<Position> positionFromEarlierQuery(const Query &query);

    X11Connection &m_connection;
    const XTestDevice &m_device;
    std::optional<Query> m_inFlight;
};

} // namespace quillfern::platform::x11
