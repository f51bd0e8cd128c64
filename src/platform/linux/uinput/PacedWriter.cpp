#include "platform/linux/uinput/PacedWriter.h"

#include <algorithm>
#include <vector>

namespace quillfern::platform::uinput {

PacedWriter::PacedWriter(EventDeviceWriter &writer, const control::Clock &clock, std::size_t maxWaitingRecords,
                         WrittenHandler written)
    : m_writer(writer)
    , m_clock(clock)
    , m_written(std::move(written))
    , m_waiting(maxWaitingRecords)
{
    // A coarse timer may fire early, and the burst would only have to wait
    // again.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { writeBurst(); });
}

bool PacedWriter::push(std::span<const input_event> records, control::PhoneId phone)
{
    if (!m_waiting.admits(phone, records.size())) {
        return false;
    }
    for (const input_event &record : records) {
        m_waiting.push(phone, record);
    }
    // While the timer runs, the records queue behind those already waiting.
    return m_timer.isActive() || writeBurst();
}

void PacedWriter::clear()
{
    m_timer.stop();
    m_waiting.clear();
}

bool PacedWriter::writeBurst()
{
    const control::Clock::TimePoint now = m_clock.now();
    if (now - m_burstStart >= burstInterval) {
        m_burstStart = now;
        m_burstRecords = 0;
    }
    const std::size_t count = framesFitting(recordsPerBurst - m_burstRecords);
    if (count > 0) {
        std::vector<input_event> burst;
        burst.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            burst.push_back(m_waiting[i].item);
        }
        const EventDeviceWriter::Outcome outcome = m_writer.write(burst);
        if (outcome == EventDeviceWriter::Outcome::failed) {
            clear();
            return false;
        }
        for (std::size_t i = 0; i < count; ++i) {
            m_waiting.popFront();
        }
        m_burstRecords += count;
        m_written(burst, outcome == EventDeviceWriter::Outcome::writtenToNewDevice);
    }
    if (!m_waiting.isEmpty()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(m_burstStart + burstInterval - m_clock.now());
        m_timer.start(std::max(wait, std::chrono::milliseconds{0}));
    }
    return true;
}

std::size_t PacedWriter::framesFitting(std::size_t room) const
{
    std::size_t fitting = 0;
    for (std::size_t i = 0; i < m_waiting.size() && i < room; ++i) {
        if (m_waiting[i].item.type == EV_SYN && m_waiting[i].item.code == SYN_REPORT) {
            fitting = i + 1;
        }
    }
    return fitting;
}

} // namespace quillfern::platform::uinput
