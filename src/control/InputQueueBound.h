#pragma once

#include <cstddef>

namespace quillfern::control {

// Keeps the input a backend holds waiting to be posted within a limit, so that
// a phone sending faster than the desktop takes input cannot make it grow
// without end. Input that would take the queue past the limit is refused
// whole, and the queue is overloaded: everything after it is refused too,
// until the queue has emptied, since taking smaller input in between would
// type it with a hole where the refused input belonged.
//
// Each backend counts its queue in its own unit and sizes its limit so that
// the longest text a phone can send fits an empty queue.
class InputQueueBound {
public:
    // The longest text a phone can send, in UTF-16 units: a link message is at
    // most 64 KiB, and no text takes fewer bytes of it than UTF-16 units.
    static constexpr std::size_t longestText = 64 * 1024;

    explicit constexpr InputQueueBound(std::size_t limit)
        : m_limit(limit)
    {
    }

    // Whether `amount` more may join a queue that holds `queued`; a refusal
    // makes the queue overloaded.
    bool admits(std::size_t queued, std::size_t amount);
    // Tells that nothing waits any more, posted or dropped.
    void emptied() { m_overloaded = false; }
    bool isOverloaded() const { return m_overloaded; }

private:
    std::size_t m_limit;
    bool m_overloaded = false;
};

} // namespace quillfern::control
