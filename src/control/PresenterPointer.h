#pragma once

#include "control/Geometry.h"

namespace quillfern::control {

// A bright dot over the slides that the audience sees, drawn where it takes
// no input and never the focus, so that the slides keep the keyboard.
class PresenterPointer {
public:
    virtual ~PresenterPointer() = default;

    // Shows the dot, or moves it, over the screen the pointer is on. `where`
    // is a fraction of that screen's width and height, each in [0, 1].
    virtual void showAt(Point where) = 0;
    // Takes the dot away; nothing when none is shown.
    virtual void hide() = 0;
};

} // namespace quillfern::control
