#pragma once

#include <QDeadlineTimer>
#include <QTest>

#include <chrono>

namespace quillfern::testing {

// Waits for `condition`, which a daemon makes true in its own time; the limit
// only keeps a broken run from hanging, it is no claim about speed. Events
// keep being delivered meanwhile.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(60))
{
    const QDeadlineTimer deadline(limit);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QTest::qWait(100);
    }
    return true;
}

} // namespace quillfern::testing
