#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quillfern::peer {

// One file of the web remote, the page a phone's browser opens to become
// the remote.
struct WebAsset {
    // Where the file is among the application's resources.
    QString resource;
    QByteArray contentType;

    friend bool operator==(const WebAsset &, const WebAsset &) = default;
};

// The file served at `path` (the request target without its query). Paths
// are looked up in a fixed table and never joined to a folder, so no spelling
// of a path, encoded or not, reaches anything else.
std::optional<WebAsset> webAssetAt(QByteArrayView path);

// The headers every answer with a body carries: nothing may frame, sniff,
// cache or refer from it, and a page may load nothing but its own files and
// its own link.
QByteArrayView securityHeaders();

// The complete 200 answer with the file, closing the connection.
QByteArray webAssetResponse(const WebAsset &asset);

} // namespace quillfern::peer
