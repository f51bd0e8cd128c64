#include "platform/linux/input/ScrollAccumulator.h"

#include <algorithm>

namespace quillfern::platform {

ScrollAccumulator::Clicks ScrollAccumulator::add(const control::ScrollWheelEvent &event)
{
    if (event.phase == control::ScrollPhase::began || event.phase == control::ScrollPhase::ended) {
        m_verticalPixels = 0;
        m_horizontalPixels = 0;
    }
    if (event.phase == control::ScrollPhase::ended) {
        return {};
    }
    m_verticalPixels += event.vertical;
    m_horizontalPixels += event.horizontal;
    return Clicks{takeClicks(m_verticalPixels), takeClicks(m_horizontalPixels)};
}

std::int64_t ScrollAccumulator::takeClicks(std::int64_t &pixels)
{
    const std::int64_t clicks = pixels / pixelsPerClick;
    pixels -= clicks * pixelsPerClick;
    return std::clamp(clicks, -maxClicksPerEvent, maxClicksPerEvent);
}

} // namespace quillfern::platform
