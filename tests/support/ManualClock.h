#pragma once

#include "control/Clock.h"

namespace quillfern::control::testing {

// Stands still until the test moves it.
class ManualClock final : public Clock {
public:
    TimePoint now() const override { return m_now; }
    void set(TimePoint to) { m_now = to; }
    void advance(std::chrono::nanoseconds by) { m_now += by; }

private:
    TimePoint m_now{std::chrono::hours(1)};
};

} // namespace quillfern::control::testing
