#pragma once

#include "control/InputQueueBound.h"
#include "control/PhoneId.h"
#include "control/SynthesizedEvent.h"

#include <cstddef>
#include <deque>
#include <map>

namespace quillfern::control {

// The input a backend holds waiting to be posted, each event with the phone
// that sent it, so that a phone's end drops what that phone sent and nothing
// of another's. Input leaves in the order it came, each phone's in its own
// order: what the dispatcher posts when a phone leaves, the release of a key
// another phone asked to hold included, stays behind what came before it.
//
// Each phone's input is bounded on its own (see InputQueueBound): a phone
// sending faster than the desktop takes input is refused, and the others are
// not. A text counts its UTF-16 units against the bound, any other event one,
// so that the longest text a phone can send fits when nothing of it waits.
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
    // Queues an admitted event behind everything waiting.
    void push(PhoneId phone, const SynthesizedEvent &event);

    bool isEmpty() const { return m_entries.empty(); }
    // The event whose turn it is; the queue must not be empty. It stays the
    // front, even while other input joins, until popFront.
    const Entry &front() const { return m_entries.front(); }
    // The front is done, posted or not.
    void popFront();

    // Drops what `phone` has waiting; true when the front was among it, which
    // may have been under way.
    bool drop(PhoneId phone);
    void clear();

    bool isOverloaded(PhoneId phone) const;

private:
    struct PhoneShare {
        std::size_t amount = 0;
        InputQueueBound bound;
    };

    static std::size_t amountOf(const SynthesizedEvent &event);
    // Counts an entry as gone, and forgets a phone of which nothing waits.
    void release(const Entry &entry);

    std::size_t m_limit;
    std::deque<Entry> m_entries;
    // Only phones with input waiting.
    std::map<PhoneId, PhoneShare> m_shares;
};

} // namespace quillfern::control
