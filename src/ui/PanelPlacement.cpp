#include "ui/PanelPlacement.h"

#include <algorithm>

namespace quillfern::ui {

QPoint panelPosition(const QRect &icon, QPoint pointer, QSize panel, const QRect &available)
{
    const QRect anchor = icon.isValid() ? icon : QRect(pointer, QSize(1, 1));
    int x = anchor.center().x() - panel.width() / 2;
    int y = anchor.bottom() + 1;
    if (y + panel.height() > available.bottom() + 1 && anchor.top() - panel.height() >= available.top()) {
        y = anchor.top() - panel.height();
    }
    // A panel larger than the screen keeps its top-left corner visible.
    x = std::max(available.left(), std::min(x, available.right() + 1 - panel.width()));
    y = std::max(available.top(), std::min(y, available.bottom() + 1 - panel.height()));
    return {x, y};
}

QSize panelSize(QSize content, QSize available, int scrollBarWidth)
{
    if (content.height() <= available.height()) {
        return content;
    }
    return {content.width() + scrollBarWidth, available.height()};
}

} // namespace quillfern::ui
