#pragma once

#include <QQuickImageProvider>

namespace quillfern::ui {

// Serves QR codes to QML as image://qr/<percent-encoded text>, one pixel per
// module with the quiet zone around it; an Image shows it sharp when sized to
// a whole multiple of its width with smoothing off. Text too long for a QR
// code gives an empty image.
class QrImageProvider : public QQuickImageProvider {
public:
    QrImageProvider();

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

} // namespace quillfern::ui
