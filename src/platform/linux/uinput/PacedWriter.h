#pragma once

#include "control/Clock.h"
#include "control/PhoneInputQueue.h"
#include "platform/linux/uinput/EventDeviceWriter.h"

#include <QTimer>

#include <linux/input.h>

#include <chrono>
#include <cstddef>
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
// Records wait with the phone they came from, in the order they came (see
// PhoneQueue), at most `maxWaitingRecords` of each phone: a push beyond that
// is refused whole, and so is every push of that phone after it until nothing
// of it waits.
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

    // Queues whole frames of `phone` and writes what the current burst has
    // room for. False when the device failed, and then the records still
    // waiting are dropped, or when the records are refused for want of room.
    bool push(std::span<const input_event> records, control::PhoneId phone);

    // Drops the records of `phone` that have not been written yet.
    void drop(control::PhoneId phone) { m_waiting.drop(phone); }
    // Drops every record that has not been written yet.
    void clear();
    // Calls `visit` with each record still waiting and its phone, oldest
    // first.
    template <typename Visit>
    void forEachWaiting(Visit visit) const
    {
        for (std::size_t i = 0; i < m_waiting.size(); ++i) {
            visit(m_waiting[i].item, m_waiting[i].phone);
        }
    }

    bool isOverloaded(control::PhoneId phone) const { return m_waiting.isOverloaded(phone); }

private:
    bool writeBurst();
    // How many of the waiting records, in whole frames, fit in `room`.
    std::size_t framesFitting(std::size_t room) const;

    EventDeviceWriter &m_writer;
    const control::Clock &m_clock;
    WrittenHandler m_written;
    static std::size_t oneRecord(const input_event &) { return 1; }

    control::PhoneQueue<input_event, oneRecord> m_waiting;
    QTimer m_timer;
    control::Clock::TimePoint m_burstStart;
    std::size_t m_burstRecords = 0;
};

} // namespace quillfern::platform::uinput
