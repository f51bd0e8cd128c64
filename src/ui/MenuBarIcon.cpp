#include "ui/MenuBarIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <cmath>

namespace quillfern::ui {

namespace {

// The drawing is laid out on a plate of these proportions, in points: the
// waves glyph is 17 wide and 11 high, with 4 points of padding at the sides
// and 2 above and below.
constexpr QSizeF plateSize(25.0, 15.0);
constexpr qreal plateCornerRadius = 4.0;

QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

// Strokes never get thinner than a device pixel, so that small tray slots
// still show solid lines.
qreal strokeWidth(qreal points, qreal scale)
{
    return std::max(1.0, std::round(points * scale));
}

void drawWaves(QPainter &painter, QPointF centre, qreal scale, qreal points, const QColor &colour)
{
    painter.setPen(QPen(colour, strokeWidth(points, scale), Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    for (const qreal radius : {5.0 * scale, 8.0 * scale}) {
        const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // Arcs of 90 degrees facing right and left; Qt counts in 1/16 degree.
        painter.drawArc(circle, -45 * 16, 90 * 16);
        painter.drawArc(circle, 135 * 16, 90 * 16);
    }
}

// The phone's straight edges sit on whole device pixels, so they come out
// sharp at 1x instead of smeared over two pixel columns.
void drawPhone(QPainter &painter, QPointF centre, qreal scale, const QColor &colour)
{
    const qreal pen = strokeWidth(1.1, scale);
    const qreal width = std::round(5.5 * scale);
    const qreal height = std::round(9.5 * scale);
    const qreal left = std::round(centre.x() - width / 2);
    const qreal top = std::round(centre.y() - height / 2);
    const QRectF body(left + pen / 2, top + pen / 2, width - pen, height - pen);
    painter.setPen(QPen(colour, pen));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body, 1.4 * scale, 1.4 * scale);
    const qreal speakerY = std::round(top + pen + 0.6 * scale) + 0.5;
    painter.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(centre.x() - 0.8 * scale, speakerY), QPointF(centre.x() + 0.8 * scale, speakerY));
}

} // namespace

MenuBarIcon::MenuBarIcon(bool connected, QColor textColor, QColor accentColor)
    : m_connected(connected)
    , m_textColor(std::move(textColor))
    , m_accentColor(std::move(accentColor))
{
}

QIcon MenuBarIcon::icon(bool connected, const QPalette &palette)
{
    return QIcon(new MenuBarIcon(connected, palette.color(QPalette::Active, QPalette::WindowText),
                                 palette.color(QPalette::Active, QPalette::Highlight)));
}

void MenuBarIcon::paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // Tray slots are square; the plate keeps its proportions and is centred.
    const qreal scale = std::min(rect.width() / plateSize.width(), rect.height() / plateSize.height());
    const QSizeF drawn = plateSize * scale;
    const QRectF plate(
        QPointF(rect.x() + (rect.width() - drawn.width()) / 2, rect.y() + (rect.height() - drawn.height()) / 2), drawn);
    const QPointF centre = plate.center();
    if (m_connected) {
        QPainterPath background;
        background.addRoundedRect(plate, plateCornerRadius * scale, plateCornerRadius * scale);
        painter->fillPath(background, m_accentColor);
        drawWaves(*painter, centre, scale, 1.6, withOpacity(Qt::white, 0.7));
        drawPhone(*painter, centre, scale, Qt::white);
    } else {
        drawWaves(*painter, centre, scale, 1.2, withOpacity(m_textColor, 0.5));
        drawPhone(*painter, centre, scale, m_textColor);
    }
    painter->restore();
}

QPixmap MenuBarIcon::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    return pixmap;
}

QIconEngine *MenuBarIcon::clone() const
{
    return new MenuBarIcon(m_connected, m_textColor, m_accentColor);
}

QString MenuBarIcon::key() const
{
    return QStringLiteral("quillfern-menu-bar");
}

} // namespace quillfern::ui
