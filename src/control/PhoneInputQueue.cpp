#include "control/PhoneInputQueue.h"

#include <algorithm>
#include <utility>

namespace quillfern::control {

PhoneInputQueue::PhoneInputQueue(std::size_t limitPerPhone)
    : m_limit(limitPerPhone)
{
}

bool PhoneInputQueue::admits(PhoneId phone, const SynthesizedEvent &event)
{
    if (PhoneQueue *queue = queueOf(phone)) {
        return queue->bound.admits(queue->amount, amountOf(event));
    }
    // With nothing of the phone waiting, there is nothing a refusal would
    // overload.
    return InputQueueBound(m_limit).admits(0, amountOf(event));
}

void PhoneInputQueue::push(PhoneId phone, const SynthesizedEvent &event)
{
    PhoneQueue *queue = queueOf(phone);
    if (queue == nullptr) {
        queue = &m_phones.emplace_back(PhoneQueue{phone, {}, 0, InputQueueBound(m_limit)});
    }
    queue->entries.push_back(Entry{phone, event});
    queue->amount += amountOf(event);
}

void PhoneInputQueue::popFront()
{
    PhoneQueue queue = std::move(m_phones.front());
    m_phones.pop_front();
    queue.amount -= amountOf(queue.entries.front().event);
    queue.entries.pop_front();
    if (!queue.entries.empty()) {
        m_phones.push_back(std::move(queue));
    }
}

bool PhoneInputQueue::drop(PhoneId phone)
{
    const auto queue = std::find_if(m_phones.begin(), m_phones.end(),
                                    [phone](const PhoneQueue &candidate) { return candidate.phone == phone; });
    if (queue == m_phones.end()) {
        return false;
    }
    const bool wasFront = queue == m_phones.begin();
    m_phones.erase(queue);
    return wasFront;
}

bool PhoneInputQueue::isOverloaded(PhoneId phone) const
{
    const PhoneQueue *queue = queueOf(phone);
    return queue != nullptr && queue->bound.isOverloaded();
}

std::size_t PhoneInputQueue::amountOf(const SynthesizedEvent &event)
{
    const auto *text = std::get_if<TextEvent>(&event);
    return text != nullptr ? std::max<std::size_t>(static_cast<std::size_t>(text->text.size()), 1) : 1;
}

PhoneInputQueue::PhoneQueue *PhoneInputQueue::queueOf(PhoneId phone)
{
    return const_cast<PhoneQueue *>(std::as_const(*this).queueOf(phone));
}

const PhoneInputQueue::PhoneQueue *PhoneInputQueue::queueOf(PhoneId phone) const
{
    const auto queue = std::find_if(m_phones.begin(), m_phones.end(),
                                    [phone](const PhoneQueue &candidate) { return candidate.phone == phone; });
    return queue != m_phones.end() ? &*queue : nullptr;
}

} // namespace quillfern::control
