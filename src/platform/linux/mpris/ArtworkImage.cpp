#include "platform/linux/mpris/ArtworkImage.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QUrl>

#include <array>

namespace quillfern::platform::mpris {

namespace {

constexpr int largestSide = 512;
constexpr qsizetype largestJpeg = 256 * 1024;
// Artwork larger than this, on disk or in an address, is no cover: it is
// not read at all.
constexpr qint64 largestSource = 16 * 1024 * 1024;

std::optional<QByteArray> fileBytes(const QString &path)
{
    // Only a plain file: a device or a pipe could block or never end.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > largestSource)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.isSequential())
        return std::nullopt;
    QByteArray bytes = file.read(largestSource + 1);
    if (bytes.size() > largestSource)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> dataAddressBytes(const QString &artUrl)
{
    const qsizetype comma = artUrl.indexOf(QLatin1Char(','));
    if (comma < 0 || artUrl.size() > largestSource * 4 / 3 + comma + 4)
        return std::nullopt;
    const QString header = artUrl.left(comma);
    if (!header.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive)
        || !header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return std::nullopt;
    auto decoded =
        QByteArray::fromBase64Encoding(artUrl.mid(comma + 1).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

std::optional<QByteArray> sourceBytes(const QString &artUrl)
{
    if (artUrl.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return dataAddressBytes(artUrl);
    const QUrl url(artUrl, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty())
        return std::nullopt;
    return fileBytes(url.toLocalFile());
}

std::optional<QImage> decoded(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > largestSide || size.height() > largestSide))
        reader.setScaledSize(size.scaled(largestSide, largestSide, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    if (image.width() > largestSide || image.height() > largestSide)
        image = image.scaled(largestSide, largestSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

// A cover with transparent parts is laid on black, as players show it.
QImage opaque(const QImage &image)
{
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::black);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

std::optional<QByteArray> jpeg(const QImage &image)
{
    for (const int quality : std::array{85, 70, 50, 30}) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPEG", quality))
            return std::nullopt;
        if (bytes.size() <= largestJpeg)
            return bytes;
    }
    return std::nullopt;
}

} // namespace

bool isServableArtUrl(const QString &artUrl)
{
    return artUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)
           || artUrl.startsWith(QLatin1String("data:image/"), Qt::CaseInsensitive);
}

std::optional<QByteArray> artworkImage(const QString &artUrl)
{
    if (!isServableArtUrl(artUrl))
        return std::nullopt;
    auto bytes = sourceBytes(artUrl);
    if (!bytes)
        return std::nullopt;
    const auto image = decoded(std::move(*bytes));
    if (!image)
        return std::nullopt;
    return jpeg(opaque(*image));
}

} // namespace quillfern::platform::mpris
