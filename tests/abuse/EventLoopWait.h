#pragma once

#include <chrono>
#include <functional>

namespace quillfern::abuse {

// Runs the test thread's event loop, where its clients' sockets live, until
// `condition` holds or `timeout` passes; returns the condition.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout);

// Runs the event loop for `duration`.
void keepRunning(std::chrono::milliseconds duration);

} // namespace quillfern::abuse
