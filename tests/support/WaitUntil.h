#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <functional>

namespace quillfern::testing {

// Runs this thread's event loop until `condition` holds or `timeout` passes,
// and returns the condition. The timeout only keeps a broken run from
// hanging; it is no claim about speed. Between two looks the loop waits for
// events, so sockets, processes and timers get on meanwhile, and so does a
// condition that nothing of this thread signals.
inline bool waitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return condition();
        }
        QEventLoop loop;
        QTimer::singleShot(std::chrono::milliseconds(1), &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace quillfern::testing
