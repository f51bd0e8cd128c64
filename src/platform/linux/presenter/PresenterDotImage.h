#pragma once

#include <QImage>

namespace quillfern::platform::presenter {

// The dot's size on screen, in logical pixels: big enough for the back row
// to find, small enough not to hide a line of a slide.
inline constexpr int presenterDotDiameter = 36;

// The dot as it is drawn on every desktop: a bright red disc with a white
// rim, so that it shows on dark slides and light ones alike, on a
// transparent square of `diameter` pixels a side (premultiplied ARGB).
QImage presenterDotImage(int diameter);

} // namespace quillfern::platform::presenter
