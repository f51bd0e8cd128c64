#pragma once

#include "control/Geometry.h"

namespace quillfern::control {

class PointerLocation {
public:
    virtual ~PointerLocation() = default;

    // The live pointer position, not clamped to any screen.
    virtual Point cursorLocation() = 0;
    // The caller no longer builds on where its own moves left the pointer:
    // the next read must not stand in for the live position with one this
    // object expects from them.
    virtual void forgetExpectedPosition() {}
};

} // namespace quillfern::control
