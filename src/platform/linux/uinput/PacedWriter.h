#pragma once

#include "control/Clock.h"
#include "control/InputQueueBound.h"
#include "platform/linux/uinput/EventDeviceWriter.h"

#include <QTimer>

#include <linux/input.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <span>

namespace quillfern::platform::uinput {

// Hands records to the device no faster than the desktop can read them. The
// kernel buffers records for each reader of an input device, 8 times what it
// expects in one frame and at least 64: 128 for this device. A reader that
// falls further behind loses them, so a long text written at once would lose
// characters. Records
// go out in bursts, at most `recordsPerBurst` per `burstInterval`, and wait
// for a timer of the event loop beyond that, in order; `clock` tells when a
// burst is over. Frames are never split.
// At most `maxWaitingRecords` wait: a push beyond that is refused whole, and so
// is every push after it until nothing waits (see InputQueueBound).
class PacedWriter {
public:
    static constexpr std::size_t recordsPerBurst = 48;
    static constexpr std::chrono::milliseconds burstInterval{5};

    // Called with each run of records once the device has taken them;
    // `newDevice` when the device was made anew for them.
    using WrittenHandler = std::function<void(std::span<const input_event> records, bool newDevice)>;

    PacedWriter(EventDeviceWriter &writer, const control::Clock &clock, std::size_t maxWaitingRecords,
                WrittenHandler written);

    PacedWriter(const PacedWriter &) = delete;
    PacedWriter &operator=(const PacedWriter &) = delete;

    // Queues whole frames and writes what the current burst has room for.
    // False when the device failed, and then the records still waiting are
    // dropped, or when the records are refused for want of room.
    bool push(std::span<const input_event> records);

    // Drops the records that have not been written yet.
    void clear();

    bool isOverloaded() const { return m_bound.isOverloaded(); }

private:
    bool writeBurst();
    // How many of the waiting records, in whole frames, fit in `room`.
    std::size_t framesFitting(std::size_t room) const;

    EventDeviceWriter &m_writer;
    const control::Clock &m_clock;
    WrittenHandler m_written;
    std::deque<input_event> m_waiting;
    control::InputQueueBound m_bound;
    QTimer m_timer;
    control::Clock::TimePoint m_burstStart;
    std::size_t m_burstRecords = 0;
};

} // namespace quillfern::platform::uinput
