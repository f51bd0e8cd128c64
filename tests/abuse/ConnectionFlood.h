#pragma once

#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <thread>

namespace quillfern::abuse {

// What a flood did, counted once it has ended.
struct FloodOutcome {
    int opened = 0;
    // Connections the desktop's side completed.
    int connected = 0;
    // Connections refused, or that could not even be started.
    int failed = 0;
    // From the first connection to the last one opened.
    double seconds = 0;

    double openedPerSecond() const { return seconds > 0 ? opened / seconds : 0; }
};

// Idle TCP connections to the desktop on loopback, opened at a steady rate
// on a thread of its own so that the test's clients are served meanwhile.
// Each connects and says nothing, is held for a while and then reset, so
// that neither side keeps its port waiting afterwards.
class ConnectionFlood {
public:
    struct Plan {
        quint16 port = 0;
        // The connections come from 127.0.0.<firstSource> and the
        // `sourceCount - 1` addresses after it, in turn.
        int firstSource = 2;
        int sourceCount = 1;
        int perSecond = 0;
        std::chrono::milliseconds duration{0};
        std::chrono::milliseconds holdFor{0};
    };

    explicit ConnectionFlood(const Plan &plan);
    ~ConnectionFlood();

    ConnectionFlood(const ConnectionFlood &) = delete;
    ConnectionFlood &operator=(const ConnectionFlood &) = delete;

    // Whether it is still opening connections.
    bool isRunning() const { return m_running; }
    // Ends the flood, at once if its time is not up, resets every
    // connection it still holds and tells what it did.
    FloodOutcome stop();

private:
    void run();

    const Plan m_plan;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_running{true};
    // Written by the flood's thread only, read once it has ended.
    FloodOutcome m_outcome;
    std::thread m_thread;
};

} // namespace quillfern::abuse
