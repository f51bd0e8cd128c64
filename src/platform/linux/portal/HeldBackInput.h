#pragma once

#include "platform/linux/portal/InputCall.h"

#include <QString>

#include <cstddef>
#include <deque>
#include <variant>

namespace quillfern::platform::portal {

// The input that waits while text is being pasted, in order: calls, and
// text to paste after them. Text that comes right behind text joins it, so
// that a phone typing one character the layout lacks after another makes
// one paste of them rather than one each.
class HeldBackInput {
public:
    using Step = std::variant<InputCall, QString>;

    void push(Step step)
    {
        const auto *text = std::get_if<QString>(&step);
        m_units += text != nullptr ? static_cast<std::size_t>(text->size()) : 1;
        if (auto *waitingText = m_steps.empty() ? nullptr : std::get_if<QString>(&m_steps.back());
            text != nullptr && waitingText != nullptr) {
            waitingText->append(*text);
            return;
        }
        m_steps.push_back(std::move(step));
    }

    Step pop()
    {
        Step step = std::move(m_steps.front());
        m_steps.pop_front();
        const auto *text = std::get_if<QString>(&step);
        m_units -= text != nullptr ? static_cast<std::size_t>(text->size()) : 1;
        return step;
    }

    void clear()
    {
        m_steps.clear();
        m_units = 0;
    }

    bool empty() const { return m_steps.empty(); }
    // What waits, counted as the bound on waiting input counts it: a call
    // each, and a UTF-16 unit of text each, since typing it would have
    // taken a call at least.
    std::size_t units() const { return m_units; }

private:
    std::deque<Step> m_steps;
    std::size_t m_units = 0;
};

} // namespace quillfern::platform::portal
