#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace quillfern::ui {

// Where the panel's top-left corner goes: under the tray icon and centred on
// it, above it when the tray sits at the bottom of the screen, always whole
// on the screen's free area. Without an icon rectangle (trays that do not
// say where the icon is) `pointer` stands in for it.
QPoint panelPosition(const QRect &icon, QPoint pointer, QSize panel, const QRect &available);

// The panel's size on a screen whose free area is `available` (less what
// the window's frame takes): the content's, but never taller than the
// screen, and then wider by the scroll bar that reaches the rest.
QSize panelSize(QSize content, QSize available, int scrollBarWidth);

} // namespace quillfern::ui
