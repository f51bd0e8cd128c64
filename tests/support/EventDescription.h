#pragma once

#include "control/SynthesizedEvent.h"

#include <QString>

#include <cstdio>
#include <string>
#include <vector>

namespace quillfern::control::testing {

// One readable line per posted event, so that a failing sequence shows what
// was posted instead of bytes.
inline std::string describe(const SynthesizedEvent &event)
{
    struct Describer {
        std::string operator()(const KeyboardEvent &key) const
        {
            char flags[32];
            std::snprintf(flags, sizeof flags, "%#llx", static_cast<unsigned long long>(key.flags));
            return "key " + std::to_string(key.virtualKey) + (key.keyDown ? " down" : " up")
                   + (key.flags ? std::string(" ") + flags : std::string());
        }
        std::string operator()(const MouseEvent &mouse) const
        {
            char text[96];
            std::snprintf(text, sizeof text, "mouse %d at %g,%g button %d", static_cast<int>(mouse.type),
                          mouse.position.x, mouse.position.y, static_cast<int>(mouse.button));
            return text + (mouse.clickState ? " clicks " + std::to_string(mouse.clickState) : std::string());
        }
        std::string operator()(const ScrollWheelEvent &wheel) const
        {
            return "scroll " + std::to_string(wheel.vertical) + "," + std::to_string(wheel.horizontal) + " phase "
                   + std::to_string(wheel.phase);
        }
        std::string operator()(const TextEvent &text) const { return "text " + text.text.toStdString(); }
        std::string operator()(const MediaKeyEvent &media) const
        {
            return "media " + std::to_string(static_cast<int>(media.key)) + (media.keyDown ? " down" : " up");
        }
    };
    return std::visit(Describer{}, event);
}

inline std::vector<std::string> describe(const std::vector<SynthesizedEvent> &events)
{
    std::vector<std::string> lines;
    lines.reserve(events.size());
    for (const SynthesizedEvent &event : events) {
        lines.push_back(describe(event));
    }
    return lines;
}

} // namespace quillfern::control::testing
