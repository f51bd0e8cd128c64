#pragma once

#include "control/Geometry.h"

namespace quillfern::control {

class PointerLocation {
public:
    virtual ~PointerLocation() = default;

    // The live pointer position, not clamped to any screen.
    virtual Point cursorLocation() = 0;
};

} // namespace quillfern::control
