#include "platform/linux/presenter/PointerPresenterDot.h"

#include <QGuiApplication>
#include <QScreen>

namespace quillfern::platform::presenter {

PointerPresenterDot::PointerPresenterDot(control::EventServices &events)
    : m_events(events)
{
}

// A Wayland client is not told where the pointer is, so the slides are taken
// to be on the primary screen.
void PointerPresenterDot::showAt(control::Point where)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    const QRect area = screen->geometry();
    const control::Point position{area.x() + where.x * (area.width() - 1), area.y() + where.y * (area.height() - 1)};
    m_events.post(control::MouseEvent{control::MouseEventType::mouseMoved, position, control::MouseButton::left});
}

} // namespace quillfern::platform::presenter
