#pragma once

#include "platform/linux/presenter/PresenterDotImage.h"

#include <algorithm>
#include <cmath>

namespace quillfern::platform::presenter {

// Where the dot's leading edge goes along an output `extent` pixels long for
// its centre to be at `fraction` of it. At the ends it stops whole inside:
// half of it would otherwise show on the screen beside the slides, or on
// none.
inline int presenterDotOffset(double fraction, int extent)
{
    const long centre = std::lround(fraction * (extent - 1));
    const long furthest = std::max(0, extent - presenterDotDiameter);
    return static_cast<int>(std::clamp(centre - presenterDotDiameter / 2, 0L, furthest));
}

} // namespace quillfern::platform::presenter
