#include "peer/link/WebAsset.h"

#include "peer/link/HttpStatus.h"

#include <QFile>

#include <algorithm>
#include <array>

namespace quillfern::peer {

namespace {

struct AssetPath {
    QByteArrayView path;
    WebAsset asset;
};

const auto &assetTable()
{
    static const auto table = std::to_array<AssetPath>({
        {"/", {QStringLiteral(":/web/index.html"), "text/html; charset=utf-8"}},
        {"/remote.css", {QStringLiteral(":/web/remote.css"), "text/css; charset=utf-8"}},
        {"/remote.js", {QStringLiteral(":/web/remote.js"), "text/javascript; charset=utf-8"}},
        {"/link.js", {QStringLiteral(":/web/link.js"), "text/javascript; charset=utf-8"}},
        {"/icon.svg", {QStringLiteral(":/web/icon.svg"), "image/svg+xml; charset=utf-8"}},
        {"/l10n.js", {QStringLiteral(":/web/l10n.js"), "text/javascript; charset=utf-8"}},
        {"/l10n/en.json", {QStringLiteral(":/web/l10n/en.json"), "application/json"}},
        {"/l10n/fr.json", {QStringLiteral(":/web/l10n/fr.json"), "application/json"}},
        {"/l10n/de.json", {QStringLiteral(":/web/l10n/de.json"), "application/json"}},
        {"/l10n/es.json", {QStringLiteral(":/web/l10n/es.json"), "application/json"}},
        {"/l10n/it.json", {QStringLiteral(":/web/l10n/it.json"), "application/json"}},
        {"/l10n/pt.json", {QStringLiteral(":/web/l10n/pt.json"), "application/json"}},
        {"/l10n/hi.json", {QStringLiteral(":/web/l10n/hi.json"), "application/json"}},
        {"/l10n/zh.json", {QStringLiteral(":/web/l10n/zh.json"), "application/json"}},
        {"/l10n/ja.json", {QStringLiteral(":/web/l10n/ja.json"), "application/json"}},
        {"/motion.js", {QStringLiteral(":/web/motion.js"), "text/javascript; charset=utf-8"}},
        {"/settings.js", {QStringLiteral(":/web/settings.js"), "text/javascript; charset=utf-8"}},
        {"/buttons.js", {QStringLiteral(":/web/buttons.js"), "text/javascript; charset=utf-8"}},
        {"/wakelock.js", {QStringLiteral(":/web/wakelock.js"), "text/javascript; charset=utf-8"}},
        {"/computer.js", {QStringLiteral(":/web/computer.js"), "text/javascript; charset=utf-8"}},
        {"/nowplaying.js", {QStringLiteral(":/web/nowplaying.js"), "text/javascript; charset=utf-8"}},
        {"/modifiers.js", {QStringLiteral(":/web/modifiers.js"), "text/javascript; charset=utf-8"}},
        {"/presenter.js", {QStringLiteral(":/web/presenter.js"), "text/javascript; charset=utf-8"}},
        {"/typing.js", {QStringLiteral(":/web/typing.js"), "text/javascript; charset=utf-8"}},
        {"/switcher.js", {QStringLiteral(":/web/switcher.js"), "text/javascript; charset=utf-8"}},
        {"/levels.js", {QStringLiteral(":/web/levels.js"), "text/javascript; charset=utf-8"}},
        {"/state.js", {QStringLiteral(":/web/state.js"), "text/javascript; charset=utf-8"}},
        {"/coalescer.js", {QStringLiteral(":/web/coalescer.js"), "text/javascript; charset=utf-8"}},
        {"/storage.js", {QStringLiteral(":/web/storage.js"), "text/javascript; charset=utf-8"}},
        {"/keys.js", {QStringLiteral(":/web/keys.js"), "text/javascript; charset=utf-8"}},
        {"/gestures.js", {QStringLiteral(":/web/gestures.js"), "text/javascript; charset=utf-8"}},
        {"/touchpad.js", {QStringLiteral(":/web/touchpad.js"), "text/javascript; charset=utf-8"}},
        {"/drag.js", {QStringLiteral(":/web/drag.js"), "text/javascript; charset=utf-8"}},
        {"/tiles.js", {QStringLiteral(":/web/tiles.js"), "text/javascript; charset=utf-8"}},
        {"/manifest.webmanifest",
         {QStringLiteral(":/web/manifest.webmanifest"), "application/manifest+json; charset=utf-8"}},
        {"/icon-192.png", {QStringLiteral(":/web/icon-192.png"), "image/png"}},
        {"/icon-512.png", {QStringLiteral(":/web/icon-512.png"), "image/png"}},
    });
    return table;
}

constexpr QByteArrayView securityHeaderLines =
    "X-Content-Type-Options: nosniff\r\n"
    "Content-Security-Policy: default-src 'self'; connect-src 'self' wss:; img-src 'self' data:; frame-ancestors "
    "'none'\r\n"
    "X-Frame-Options: DENY\r\n"
    "Referrer-Policy: no-referrer\r\n"
    "Cache-Control: no-store\r\n";

} // namespace

QByteArrayView securityHeaders()
{
    return securityHeaderLines;
}

std::optional<WebAsset> webAssetAt(QByteArrayView path)
{
    const auto &table = assetTable();
    const auto found =
        std::find_if(table.begin(), table.end(), [&](const AssetPath &entry) { return entry.path == path; });
    if (found == table.end())
        return std::nullopt;
    return found->asset;
}

QByteArray webAssetResponse(const WebAsset &asset)
{
    QFile file(asset.resource);
    // Only a build that left the page out gets here.
    if (!file.open(QIODevice::ReadOnly))
        return refusalResponse(HttpStatus::notFound);
    const QByteArray body = file.readAll();
    return "HTTP/1.1 200 OK\r\nContent-Type: " + asset.contentType
           + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n" + securityHeaders().toByteArray()
           + "Connection: close\r\n\r\n" + body;
}

} // namespace quillfern::peer
