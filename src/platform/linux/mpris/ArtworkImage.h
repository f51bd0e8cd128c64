#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quillfern::platform::mpris {

// The JPEG that the phones are shown for a player's artwork address: a
// local file or a data: address, read only as an image, at most 512 px a
// side and 256 KiB. Other addresses, https among them, give nothing: the
// desktop fetches nothing that a local program names.
std::optional<QByteArray> artworkImage(const QString &artUrl);

// Whether artworkImage() reads addresses of this kind at all.
bool isServableArtUrl(const QString &artUrl);

} // namespace quillfern::platform::mpris
