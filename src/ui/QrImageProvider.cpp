#include "ui/QrImageProvider.h"

#include "ui/QrCode.h"

#include <QUrl>

namespace quillfern::ui {

QrImageProvider::QrImageProvider()
    : QQuickImageProvider(QQuickImageProvider::Image)
{
}

QImage QrImageProvider::requestImage(const QString &id, QSize *size, const QSize &)
{
    const std::optional<QrCode> code = QrCode::encode(QUrl::fromPercentEncoding(id.toUtf8()).toUtf8());
    const QImage image = code ? code->image() : QImage();
    if (size) {
        *size = image.size();
    }
    return image;
}

} // namespace quillfern::ui
