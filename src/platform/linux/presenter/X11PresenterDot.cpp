#include "platform/linux/presenter/X11PresenterDot.h"

#include "platform/linux/presenter/PresenterDotImage.h"
#include "platform/linux/presenter/PresenterDotPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QSurfaceFormat>

namespace quillfern::platform::presenter {

X11PresenterDot::X11PresenterDot()
{
    m_window.setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint
                      | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    QSurfaceFormat format = m_window.format();
    format.setAlphaBufferSize(8);
    m_window.setFormat(format);
    // Named for whoever lists the windows; no window manager shows it.
    m_window.setTitle(QStringLiteral("Quillfern presenter dot"));
    m_window.resize(presenterDotDiameter, presenterDotDiameter);
    m_window.setMask(QRegion(0, 0, presenterDotDiameter, presenterDotDiameter, QRegion::Ellipse));
}

// The screen the user's pointer is on is the one the slides are shown on,
// as far as this side can tell.
void X11PresenterDot::showAt(control::Point where)
{
    const QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    const QRect area = screen->geometry();
    m_window.setPosition(area.x() + presenterDotOffset(where.x, area.width()),
                         area.y() + presenterDotOffset(where.y, area.height()));
    if (!m_window.isVisible()) {
        m_window.show();
    }
    // A full-screen window raised since would cover it.
    m_window.raise();
}

void X11PresenterDot::hide()
{
    m_window.hide();
}

void X11PresenterDot::DotWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRect(QPoint(0, 0), size()), presenterDotImage(presenterDotDiameter * devicePixelRatio()));
}

} // namespace quillfern::platform::presenter
