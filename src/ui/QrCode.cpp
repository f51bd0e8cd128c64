#include "ui/QrCode.h"

#include <qrencode.h>

#include <memory>

namespace quillfern::ui {

QrCode::QrCode(int size, std::vector<bool> dark)
    : m_size(size)
    , m_dark(std::move(dark))
{
}

std::optional<QrCode> QrCode::encode(const QByteArray &bytes)
{
    // Version 0 lets the library choose the smallest that holds the bytes.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code) {
        return std::nullopt;
    }
    const int size = code->width;
    std::vector<bool> dark(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (std::size_t index = 0; index < dark.size(); ++index) {
        // The lowest bit of each byte is the module's colour; the others say
        // what part of the symbol it belongs to.
        dark[index] = (code->data[index] & 1) != 0;
    }
    return QrCode(size, std::move(dark));
}

QImage QrCode::image() const
{
    const int side = m_size + 2 * quietZone;
    QImage image(side, side, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    for (int y = 0; y < m_size; ++y) {
        for (int x = 0; x < m_size; ++x) {
            if (isDark(x, y)) {
                image.setPixel(x + quietZone, y + quietZone, 1);
            }
        }
    }
    return image;
}

} // namespace quillfern::ui
