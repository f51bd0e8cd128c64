#include "platform/linux/presenter/PresenterDotImage.h"

#include <QPainter>
#include <QRadialGradient>

namespace quillfern::platform::presenter {

QImage presenterDotImage(int diameter)
{
    QImage image(diameter, diameter, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(0.5, 0.5, diameter - 1.0, diameter - 1.0);
    QRadialGradient glow(disc.center(), diameter / 2.0);
    glow.setColorAt(0.0, QColor(255, 90, 80));
    glow.setColorAt(0.6, QColor(235, 20, 20));
    glow.setColorAt(1.0, QColor(200, 0, 0));
    painter.setBrush(glow);
    painter.setPen(QPen(QColor(255, 255, 255, 230), diameter / 12.0));
    painter.drawEllipse(disc.adjusted(diameter / 24.0, diameter / 24.0, -diameter / 24.0, -diameter / 24.0));
    return image;
}

} // namespace quillfern::platform::presenter
