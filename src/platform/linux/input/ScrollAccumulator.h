#pragma once

#include "control/SynthesizedEvent.h"

#include <cstdint>

namespace quillfern::platform {

// Turns scroll amounts in pixels into whole wheel clicks, which is what a
// wheel reports to applications that scroll by lines. Pixels short of a click
// carry over to the next event of the same gesture, so slow scrolling still
// scrolls. Amounts stay in logical pixels: a click scrolls by lines, which
// grow with the display's scale too.
class ScrollAccumulator {
public:
    static constexpr std::int64_t pixelsPerClick = 20;
    // A larger amount in one event is cut short: an X server takes seconds to
    // get through that many clicks, and no one scrolls that far in one move.
    static constexpr std::int64_t maxClicksPerEvent = 100;

    // Signed click counts, with the sign of the amounts they came from.
    struct Clicks {
        std::int64_t vertical = 0;
        std::int64_t horizontal = 0;
    };

    Clicks add(const control::ScrollWheelEvent &event);

private:
    static std::int64_t takeClicks(std::int64_t &pixels);

    std::int64_t m_verticalPixels = 0;
    std::int64_t m_horizontalPixels = 0;
};

} // namespace quillfern::platform
