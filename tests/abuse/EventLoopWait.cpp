#include "EventLoopWait.h"

namespace quillfern::abuse {

void keepRunning(std::chrono::milliseconds duration)
{
    waitUntil([] { return false; }, duration);
}

} // namespace quillfern::abuse
