#pragma once

#include "control/MediaPlayers.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace quillfern::control::testing {

// Players whose state the test sets, recording every call that reached one.
class ScriptedMediaPlayers : public MediaPlayers {
public:
    struct Call {
        QString player;
        QString what;

        friend bool operator==(const Call &, const Call &) = default;
    };

    std::vector<MediaPlayerState> players() const override { return states; }

    bool command(const QString &player, PlayerCommand command) override
    {
        static const std::map<PlayerCommand, QString> names = {
            {PlayerCommand::play, QStringLiteral("play")},           {PlayerCommand::pause, QStringLiteral("pause")},
            {PlayerCommand::playPause, QStringLiteral("playPause")}, {PlayerCommand::next, QStringLiteral("next")},
            {PlayerCommand::previous, QStringLiteral("previous")},
        };
        return record(player, names.at(command));
    }
    bool seek(const QString &player, double seconds) override
    {
        return record(player, QStringLiteral("seek %1").arg(seconds));
    }
    bool setVolume(const QString &player, double level) override
    {
        return record(player, QStringLiteral("volume %1").arg(level));
    }
    std::optional<QByteArray> artwork(const QString &player) override
    {
        ++artworkReads;
        record(player, QStringLiteral("artwork"));
        return art;
    }

    // Sets the state and tells the feed, as a player's change would.
    void show(std::vector<MediaPlayerState> latest)
    {
        states = std::move(latest);
        emit changed();
    }
    void leave(const QString &player)
    {
        std::erase_if(states, [&](const MediaPlayerState &state) { return state.player == player; });
        emit playerGone(player);
        emit changed();
    }

    std::vector<MediaPlayerState> states;
    std::optional<QByteArray> art = QByteArray("\xff\xd8 jpeg", 7);
    std::vector<Call> calls;
    int artworkReads = 0;

private:
    bool record(const QString &player, const QString &what)
    {
        const bool present = std::any_of(states.begin(), states.end(),
                                         [&](const MediaPlayerState &state) { return state.player == player; });
        if (present)
            calls.push_back({player, what});
        return present;
    }
};

// A player that can do everything, at the start of a track.
inline MediaPlayerState playingPlayer(const QString &player, const QString &title, Clock::TimePoint readAt)
{
    MediaPlayerState state;
    state.player = player;
    state.identity = player.section(QLatin1Char('.'), -1);
    state.status = protocol::PlaybackStatus::playing;
    state.track = {title, QStringLiteral("The Testers"), QStringLiteral("Null Sink"), 180.0,
                   QStringLiteral("file:///music/cover.png")};
    state.positionReadAt = readAt;
    state.can = {true, true, true, true, true};
    state.volume = 0.8;
    return state;
}

} // namespace quillfern::control::testing
