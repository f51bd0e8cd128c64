#pragma once

#include "HandmadeClient.h"

#include <chrono>

namespace quillfern::abuse {

// How one client's flood over its link went.
struct LinkFloodOutcome {
    int sent = 0;
    double seconds = 0;
    // The most the application held resident while it lasted, in KiB.
    qint64 highestResidentKiB = 0;
};

// Sends `batch`, which holds `messagesPerBatch` messages, as fast as the
// desktop takes them, until the link closes, `maxMessages` went or
// `maxDuration` passed, watching the resident memory of the application
// `pid` all along.
LinkFloodOutcome floodUntilClosed(HandmadeClient &client, const QByteArray &batch, int messagesPerBatch,
                                  int maxMessages, std::chrono::milliseconds maxDuration, qint64 pid);

} // namespace quillfern::abuse
