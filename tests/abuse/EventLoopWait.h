#pragma once

#include "WaitUntil.h"

#include <chrono>

namespace quillfern::abuse {

using quillfern::testing::waitUntil;

// Runs the event loop for `duration`.
void keepRunning(std::chrono::milliseconds duration);

} // namespace quillfern::abuse
