#pragma once

#include "control/PhoneId.h"
#include "platform/linux/portal/InputCall.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <map>
#include <variant>

namespace quillfern::platform::portal {

// The input that waits while text is being pasted, in order, each step with
// the phone it was built for: calls, and text to paste after them. Text that
// comes right behind text of the same phone joins it, so that a phone typing
// one character the layout lacks after another makes one paste of them
// rather than one each.
class HeldBackInput {
public:
    using Step = std::variant<InputCall, QString>;
    struct Held {
        control::PhoneId phone;
        Step step;
    };

    void push(control::PhoneId phone, Step step)
    {
        const auto *text = std::get_if<QString>(&step);
        m_units[phone] += unitsOf(step);
        if (auto *waitingText =
                m_steps.empty() || m_steps.back().phone != phone ? nullptr : std::get_if<QString>(&m_steps.back().step);
            text != nullptr && waitingText != nullptr) {
            waitingText->append(*text);
            return;
        }
        m_steps.push_back(Held{phone, std::move(step)});
    }

    Held pop()
    {
        Held held = std::move(m_steps.front());
        m_steps.pop_front();
        forget(held.phone, unitsOf(held.step));
        return held;
    }

    // Drops the steps of `phone`.
    void drop(control::PhoneId phone)
    {
        std::erase_if(m_steps, [phone](const Held &held) { return held.phone == phone; });
        m_units.erase(phone);
    }

    void clear()
    {
        m_steps.clear();
        m_units.clear();
    }

    bool empty() const { return m_steps.empty(); }
    // What of `phone` waits, counted as the bound on waiting input counts it:
    // a call each, and a UTF-16 unit of text each, since typing it would have
    // taken a call at least.
    std::size_t units(control::PhoneId phone) const
    {
        const auto found = m_units.find(phone);
        return found != m_units.end() ? found->second : 0;
    }
    const std::deque<Held> &steps() const { return m_steps; }

private:
    static std::size_t unitsOf(const Step &step)
    {
        const auto *text = std::get_if<QString>(&step);
        return text != nullptr ? static_cast<std::size_t>(text->size()) : 1;
    }

    void forget(control::PhoneId phone, std::size_t units)
    {
        const auto found = m_units.find(phone);
        found->second -= units;
        if (found->second == 0) {
            m_units.erase(found);
        }
    }

    std::deque<Held> m_steps;
    std::map<control::PhoneId, std::size_t> m_units;
};

} // namespace quillfern::platform::portal
