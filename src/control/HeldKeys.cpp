#include "control/HeldKeys.h"

#include "control/VirtualKey.h"

#include <algorithm>

namespace quillfern::control {

HeldKeys::HeldKeys(EventServices &events, const Clock &clock, Timing timing)
    : m_events(events)
    , m_clock(clock)
    , m_timing(timing)
    , m_lastInput(clock.now())
{
    m_idleCheck.setInterval(m_timing.tickInterval);
    QObject::connect(&m_idleCheck, &QTimer::timeout, [this] { releaseIfIdle(); });
}

void HeldKeys::press(std::uint16_t key)
{
    if (isHeld(key) || m_keys.size() >= mostHeld) {
        return;
    }
    if (!m_events.post(KeyboardEvent{key, true, EventFlags::none})) {
        return;
    }
    m_keys.push_back(key);
    m_idleCheck.start();
}

void HeldKeys::release(std::uint16_t key)
{
    const auto held = std::find(m_keys.begin(), m_keys.end(), key);
    if (held == m_keys.end()) {
        return;
    }
    m_keys.erase(held);
    m_events.post(KeyboardEvent{key, false, EventFlags::none});
    if (m_keys.empty()) {
        m_idleCheck.stop();
    }
}

void HeldKeys::releaseAll()
{
    while (!m_keys.empty()) {
        release(m_keys.back());
    }
}

void HeldKeys::noteInput()
{
    m_lastInput = m_clock.now();
}

bool HeldKeys::isHeld(std::uint16_t key) const
{
    return std::find(m_keys.begin(), m_keys.end(), key) != m_keys.end();
}

void HeldKeys::releaseIfIdle()
{
    if (m_clock.now() - m_lastInput >= m_timing.releaseAfter) {
        releaseAll();
    }
}

} // namespace quillfern::control
