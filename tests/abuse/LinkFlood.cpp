#include "LinkFlood.h"

#include "EventLoopWait.h"
#include "ProcessMemory.h"

#include <QElapsedTimer>

#include <algorithm>

namespace quillfern::abuse {

using namespace std::chrono_literals;

LinkFloodOutcome floodUntilClosed(HandmadeClient &client, const QByteArray &batch, int messagesPerBatch,
                                  int maxMessages, std::chrono::milliseconds maxDuration, qint64 pid)
{
    LinkFloodOutcome outcome;
    QElapsedTimer clock;
    clock.start();
    while (outcome.sent < maxMessages && !client.isClosed() && clock.elapsed() < maxDuration.count()) {
        // Within what TCP takes, so that the flood meets the desktop's
        // limits rather than the client's own buffer.
        if (client.unsentBytes() < 256 * kib) {
            client.sendRaw(batch);
            outcome.sent += messagesPerBatch;
        }
        keepRunning(2ms);
        outcome.highestResidentKiB =
            std::max(outcome.highestResidentKiB, memoryOf(pid).value_or(MemoryUse{}).residentKiB);
    }
    outcome.seconds = static_cast<double>(clock.elapsed()) / 1000;
    return outcome;
}

} // namespace quillfern::abuse
