#include "control/PhoneInputQueue.h"

#include <algorithm>

namespace quillfern::control {

PhoneInputQueue::PhoneInputQueue(std::size_t limitPerPhone)
    : m_limit(limitPerPhone)
{
}

bool PhoneInputQueue::admits(PhoneId phone, const SynthesizedEvent &event)
{
    if (const auto share = m_shares.find(phone); share != m_shares.end()) {
        return share->second.bound.admits(share->second.amount, amountOf(event));
    }
    // With nothing of the phone waiting, there is nothing a refusal would
    // overload.
    return InputQueueBound(m_limit).admits(0, amountOf(event));
}

void PhoneInputQueue::push(PhoneId phone, const SynthesizedEvent &event)
{
    m_shares.try_emplace(phone, PhoneShare{0, InputQueueBound(m_limit)}).first->second.amount += amountOf(event);
    m_entries.push_back(Entry{phone, event});
}

void PhoneInputQueue::popFront()
{
    release(m_entries.front());
    m_entries.pop_front();
}

bool PhoneInputQueue::drop(PhoneId phone)
{
    const bool wasFront = !m_entries.empty() && m_entries.front().phone == phone;
    std::erase_if(m_entries, [phone](const Entry &entry) { return entry.phone == phone; });
    m_shares.erase(phone);
    return wasFront;
}

void PhoneInputQueue::clear()
{
    m_entries.clear();
    m_shares.clear();
}

bool PhoneInputQueue::isOverloaded(PhoneId phone) const
{
    const auto share = m_shares.find(phone);
    return share != m_shares.end() && share->second.bound.isOverloaded();
}

std::size_t PhoneInputQueue::amountOf(const SynthesizedEvent &event)
{
    const auto *text = std::get_if<TextEvent>(&event);
    return text != nullptr ? std::max<std::size_t>(static_cast<std::size_t>(text->text.size()), 1) : 1;
}

void PhoneInputQueue::release(const Entry &entry)
{
    const auto share = m_shares.find(entry.phone);
    share->second.amount -= amountOf(entry.event);
    if (share->second.amount == 0) {
        m_shares.erase(share);
    }
}

} // namespace quillfern::control
