#include "protocol/NowPlaying.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace quillfern::protocol {

namespace {

using Json = nlohmann::ordered_json;

Json text(const QString &value)
{
    return value.toStdString();
}

std::string_view statusName(PlaybackStatus status)
{
    switch (status) {
    case PlaybackStatus::playing:
        return "playing";
    case PlaybackStatus::paused:
        return "paused";
    case PlaybackStatus::stopped:
        break;
    }
    return "stopped";
}

bool isFinite(const std::optional<double> &value)
{
    return !value || std::isfinite(*value);
}

Json currentJson(const CurrentPlayer &current)
{
    Json json = {
        {"player", text(current.player)},
        {"title", text(current.title)},
        {"artist", text(current.artist)},
        {"album", text(current.album)},
    };
    if (current.length)
        json["length"] = *current.length;
    json["position"] = current.position;
    json["rate"] = current.rate;
    json["status"] = statusName(current.status);
    json["can"] = {
        {"play", current.can.play},         {"pause", current.can.pause}, {"next", current.can.next},
        {"previous", current.can.previous}, {"seek", current.can.seek},
    };
    if (current.volume)
        json["volume"] = *current.volume;
    if (current.shuffle)
        json["shuffle"] = *current.shuffle;
    if (current.loop)
        json["loop"] = text(*current.loop);
    if (current.artwork)
        json["artwork"] = text(*current.artwork);
    return json;
}

QByteArray finish(const Json &json)
{
    // Replacement keeps a player's broken UTF-8 from ending the reply.
    const std::string bytes = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

std::optional<QByteArray> writeNowPlaying(const NowPlaying &state)
{
    Json json = {{"action", "nowPlaying"}, {"success", true}};
    Json players = Json::array();
    for (const PlayerEntry &entry : state.players)
        players.push_back({{"player", text(entry.player)}, {"identity", text(entry.identity)}});
    json["players"] = std::move(players);
    if (state.current) {
        const CurrentPlayer &current = *state.current;
        if (!isFinite(current.length) || !std::isfinite(current.position) || !std::isfinite(current.rate)
            || !isFinite(current.volume))
            return std::nullopt;
        json["current"] = currentJson(current);
    }
    if (!state.gone.empty()) {
        Json gone = Json::array();
        for (const QString &player : state.gone)
            gone.push_back(text(player));
        json["gone"] = std::move(gone);
    }
    return finish(json);
}

QByteArray writeArtwork(const QString &player, const QString &artwork, QByteArrayView jpeg)
{
    const QByteArray image = QByteArrayLiteral("data:image/jpeg;base64,") + jpeg.toByteArray().toBase64();
    return finish({{"action", "artwork"},
                   {"success", true},
                   {"player", text(player)},
                   {"artwork", text(artwork)},
                   {"image", image.toStdString()}});
}

QByteArray writePlayerGone(const QString &player)
{
    return finish({{"action", "playerGone"}, {"success", false}, {"player", text(player)}});
}

} // namespace quillfern::protocol
