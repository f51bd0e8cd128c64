#pragma once

#include <chrono>

namespace quillfern::control {

// Where a decision that depends on time takes the time from, so that tests
// set it instead of sleeping.
class Clock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual TimePoint now() const = 0;
};

// The monotonic clock of the machine.
class SteadyClock final : public Clock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
};

} // namespace quillfern::control
