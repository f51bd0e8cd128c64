#pragma once

#include <atomic>

namespace quillfern::peer {

// Counts the decoded events of one connection that are on their way to the
// GUI thread, so that a phone that sends faster than the desktop handles
// input is slowed down by TCP instead of filling memory, and says whether
// they still count. Shared by the link thread, which acquires and cancels,
// and the GUI thread, which releases.
class DeliveryCredit {
public:
    explicit DeliveryCredit(int limit);

    // Link thread. False when `limit` events are in flight: the link stops
    // reading and waits until release() says to resume.
    bool tryAcquire();

    // GUI thread, once per handled event. True exactly once after a failed
    // tryAcquire(), when half of the events in flight have been handled:
    // the caller then asks the link thread to resume.
    bool release();

    // Link thread, as the desktop closes the connection: what it sent before
    // and is still on its way is not carried out.
    void cancel() { m_cancelled.store(true); }
    // GUI thread, for each event as it arrives.
    bool isCancelled() const { return m_cancelled.load(); }

private:
    const int m_limit;
    std::atomic<int> m_inFlight{0};
    std::atomic<bool> m_linkWaiting{false};
    std::atomic<bool> m_cancelled{false};
};

} // namespace quillfern::peer
