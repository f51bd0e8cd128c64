#pragma once

#include <QColor>
#include <QIcon>
#include <QIconEngine>

class QPalette;

namespace quillfern::ui {

// The tray icon: radio waves around a phone. While a phone is connected the
// glyphs are white on a rounded plate of the desktop's accent colour; without
// one they are faint, on nothing. Drawn as vectors at whatever size and pixel
// ratio the tray asks for, so it stays crisp on scaled screens.
class MenuBarIcon : public QIconEngine {
public:
    MenuBarIcon(bool connected, QColor textColor, QColor accentColor);

    // The icon for the current desktop palette.
    static QIcon icon(bool connected, const QPalette &palette);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;

private:
    const bool m_connected;
    const QColor m_textColor;
    const QColor m_accentColor;
};

} // namespace quillfern::ui
