#pragma once

#include "control/InputQueueBound.h"
#include "control/PhoneId.h"
#include "control/SynthesizedEvent.h"

#include <cstddef>
#include <deque>

namespace quillfern::control {

// The input a backend holds waiting to be posted, one queue for each phone
// that sent it, so that a phone's end drops what that phone sent and nothing
// of another's. Each phone's input keeps its order; the phones take turns, an
// event each, so that a phone with much waiting holds another's input back by
// no more than the event under way.
//
// Each phone's queue is bounded on its own (see InputQueueBound): a phone
// sending faster than the desktop takes input is refused, and the others are
// not. A text counts its UTF-16 units against the bound, any other event one,
// so that the longest text a phone can send fits an empty queue.
class PhoneInputQueue {
public:
    struct Entry {
        PhoneId phone;
        SynthesizedEvent event;
    };

    explicit PhoneInputQueue(std::size_t limitPerPhone = InputQueueBound::longestText);

    // Whether `event` may join what `phone` has waiting; a refusal makes that
    // phone overloaded if anything of it waits. Asked before an event runs,
    // since whether it has to wait shows only once it ran.
    bool admits(PhoneId phone, const SynthesizedEvent &event);
    // Queues an admitted event behind what `phone` has waiting.
    void push(PhoneId phone, const SynthesizedEvent &event);

    bool isEmpty() const { return m_phones.empty(); }
    // The event whose turn it is; the queue must not be empty. It stays the
    // front, even while other input joins, until popFront.
    const Entry &front() const { return m_phones.front().entries.front(); }
    // The front is done, posted or not: the next phone's turn.
    void popFront();

    // Drops what `phone` has waiting; true when the front was among it, which
    // may have been under way.
    bool drop(PhoneId phone);
    void clear() { m_phones.clear(); }

    bool isOverloaded(PhoneId phone) const;

private:
    struct PhoneQueue {
        PhoneId phone;
        std::deque<Entry> entries;
        std::size_t amount = 0;
        InputQueueBound bound;
    };

    static std::size_t amountOf(const SynthesizedEvent &event);
    PhoneQueue *queueOf(PhoneId phone);
    const PhoneQueue *queueOf(PhoneId phone) const;

    std::size_t m_limit;
    // The phone whose turn it is first; only phones with input waiting.
    std::deque<PhoneQueue> m_phones;
};

} // namespace quillfern::control
