#pragma once

namespace quillfern::control {

// A position in logical points, origin at the top-left corner of the primary
// screen, y growing downwards.
struct Point {
    double x = 0.0;
    double y = 0.0;

    friend bool operator==(const Point &, const Point &) = default;
};

} // namespace quillfern::control
