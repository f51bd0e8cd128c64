#pragma once

#include "control/InputQueueBound.h"
#include "control/PhoneId.h"
#include "control/SynthesizedEvent.h"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <map>

namespace quillfern::control {

// What an event counts against a queue of events: a text its UTF-16 units,
// which a character takes one or two of, any other event one, so that the
// longest text a phone can send fits when nothing of that phone waits.
inline std::size_t inputAmount(const SynthesizedEvent &event)
{
    const auto *text = std::get_if<TextEvent>(&event);
    return text != nullptr ? std::max<std::size_t>(static_cast<std::size_t>(text->text.size()), 1) : 1;
}

// The input a backend holds waiting to be posted, each item with the phone
// that sent it, so that a phone's end drops what that phone sent and nothing
// of another's. Items leave in the order they came, each phone's in its own
// order: what the dispatcher posts when a phone leaves, the release of a key
// another phone asked to hold included, stays behind what came before it.
//
// Each phone's input is bounded on its own (see InputQueueBound), each item
// counting `amountOf(item)` against it: a phone sending faster than the
// desktop takes input is refused, and the others are not.
template <typename Item, std::size_t (*amountOf)(const Item &)>
class PhoneQueue {
public:
    struct Entry {
        PhoneId phone;
        Item item;
    };

    explicit PhoneQueue(std::size_t limitPerPhone)
        : m_limit(limitPerPhone)
    {
    }

    // Whether input that counts `amount` may join what `phone` has waiting;
    // a refusal makes that phone overloaded if anything of it waits. Asked
    // before the input runs, since whether it has to wait shows only once it
    // ran.
    bool admits(PhoneId phone, std::size_t amount)
    {
        if (const auto share = m_shares.find(phone); share != m_shares.end()) {
            return share->second.bound.admits(share->second.amount, amount);
        }
        // With nothing of the phone waiting, there is nothing a refusal
        // would overload.
        return InputQueueBound(m_limit).admits(0, amount);
    }

    // Queues admitted input behind everything waiting.
    void push(PhoneId phone, Item item)
    {
        m_shares.try_emplace(phone, Share{0, InputQueueBound(m_limit)}).first->second.amount += amountOf(item);
        m_entries.push_back(Entry{phone, std::move(item)});
    }

    bool isEmpty() const { return m_entries.empty(); }
    std::size_t size() const { return m_entries.size(); }
    // Oldest first; the queue must hold more than `index` entries. The front
    // stays the front, even while other input joins, until popFront.
    const Entry &operator[](std::size_t index) const { return m_entries[index]; }
    const Entry &front() const { return m_entries.front(); }
    // The front is done, posted or not.
    void popFront()
    {
        const auto share = m_shares.find(m_entries.front().phone);
        share->second.amount -= amountOf(m_entries.front().item);
        if (share->second.amount == 0) {
            m_shares.erase(share);
        }
        m_entries.pop_front();
    }

    // Drops what `phone` has waiting; true when the front was among it, which
    // may have been under way.
    bool drop(PhoneId phone)
    {
        const bool wasFront = !m_entries.empty() && m_entries.front().phone == phone;
        std::erase_if(m_entries, [phone](const Entry &entry) { return entry.phone == phone; });
        m_shares.erase(phone);
        return wasFront;
    }

    void clear()
    {
        m_entries.clear();
        m_shares.clear();
    }

    // What `phone` has waiting, in the unit of the bound.
    std::size_t waitingOf(PhoneId phone) const
    {
        const auto share = m_shares.find(phone);
        return share != m_shares.end() ? share->second.amount : 0;
    }

    bool isOverloaded(PhoneId phone) const
    {
        const auto share = m_shares.find(phone);
        return share != m_shares.end() && share->second.bound.isOverloaded();
    }

private:
    struct Share {
        std::size_t amount = 0;
        InputQueueBound bound;
    };

    std::size_t m_limit;
    std::deque<Entry> m_entries;
    // Only phones with input waiting.
    std::map<PhoneId, Share> m_shares;
};

using PhoneInputQueue = PhoneQueue<SynthesizedEvent, inputAmount>;

} // namespace quillfern::control
