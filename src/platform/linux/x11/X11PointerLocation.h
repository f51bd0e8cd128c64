#pragma once

#include "control/Clock.h"
#include "control/PointerLocation.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/XTestDevice.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quillfern::platform::x11 {

// Reads the pointer from the X server, in logical points. The connection and
// the device that posts this backend's motion must outlive it.
//
// Asking the server and waiting costs a round trip, which would cap a backlog
// of moves at the server's round-trip rate and leave the server idle while
// this side waits. So while events come back to back, a query goes out every
// so often and nobody waits for it; the answers are read as they come in. An
// answer that shows the pointer exactly where it should have been when the
// query left (at the last live answer, or where the device has put it since,
// kept on the screen as the server keeps it) confirms that nobody else moved
// it, and the position is then where it should be now. Anything else (the
// user's own mouse, another program),
// an event after a pause, or an answer that is late costs a round trip for
// the live position, as does the first read after the caller stopped
// building on its own moves. How long counts as a pause, and as late, is
// read from `clock`.
class X11PointerLocation final : public control::PointerLocation {
public:
    X11PointerLocation(X11Connection &connection, const XTestDevice &device, const control::Clock &clock);
    ~X11PointerLocation() override;

    X11PointerLocation(const X11PointerLocation &) = delete;
    X11PointerLocation &operator=(const X11PointerLocation &) = delete;

    control::Point cursorLocation() override;
    void forgetExpectedPosition() override;

private:
    using TimePoint = control::Clock::TimePoint;
    using Position = XTestDevice::Position;

    struct Query {
        unsigned int sequence;
        TimePoint sentAt;
        // Where the pointer should be, if nobody else moved it, when the
        // query left; every motion posted before it is part of the answer.
        std::optional<Position> expectedWhenSent;
    };
    enum class Answer : std::uint8_t {
        confirms,
        pending,
        contradicts,
    };
    static constexpr std::size_t maxInFlight = 64;

    // Whether every answer that came in confirms the device's position, and
    // none is late.
    bool answersConfirmPosition(TimePoint now);
    Answer readAnswer(const Query &query, bool wait);
    std::optional<Position> livePosition();
    std::optional<Position> expectedPosition() const;
    Position onScreen(Position position) const;
    void send();
    void forgetAll();

    X11Connection &m_connection;
    const XTestDevice &m_device;
    const control::Clock &m_clock;
    // Queries in the order they were sent; the oldest at m_oldest.
    std::array<Query, maxInFlight> m_inFlight{};
    std::size_t m_oldest = 0;
    std::size_t m_inFlightCount = 0;
    TimePoint m_lastSent{};
    TimePoint m_lastCall{};
    bool m_mustAskServer = false;
    // The last live answer, and the device's position at that moment.
    std::optional<Position> m_live;
    std::optional<Position> m_postedWhenLive;
};

} // namespace quillfern::platform::x11
