#pragma once

#include <chrono>

namespace quillfern::ui {

// The time that decisions about the user's pace are measured on: the steady
// clock in the application, one the test sets in tests.
class Clock {
public:
    virtual ~Clock() = default;

    virtual std::chrono::steady_clock::time_point now() const = 0;
};

class SteadyClock final : public Clock {
public:
    std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
};

} // namespace quillfern::ui
