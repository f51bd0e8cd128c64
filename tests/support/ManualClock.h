#pragma once

#include "ui/Clock.h"

#include <chrono>

namespace quillfern::ui::testing {

// Time that moves only when the test moves it.
class ManualClock : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override { return m_now; }
    void advance(std::chrono::steady_clock::duration by) { m_now += by; }

private:
    // Far from the clock's epoch, so that a time before "now" is no edge case.
    std::chrono::steady_clock::time_point m_now{std::chrono::hours(1000)};
};

} // namespace quillfern::ui::testing
