#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace quillfern::protocol {

enum class PlaybackStatus { playing, paused, stopped };

// A media player as the phone lists it.
struct PlayerEntry {
    // Its D-Bus name, which every command for it names.
    QString player;
    // What the player calls itself, to show.
    QString identity;

    friend bool operator==(const PlayerEntry &, const PlayerEntry &) = default;
};

// What a player allows now; a command it does not allow does nothing.
struct PlayerAbilities {
    bool play = false;
    bool pause = false;
    bool next = false;
    bool previous = false;
    bool seek = false;

    friend bool operator==(const PlayerAbilities &, const PlayerAbilities &) = default;
};

// The current player's track and state, as the phone shows it.
struct CurrentPlayer {
    QString player;
    QString title;
    QString artist;
    QString album;
    // Seconds; absent for a stream without an end.
    std::optional<double> length;
    // Seconds from the track's start at the moment the reply is written:
    // the phone moves it on by `rate` per second from when it arrives.
    double position = 0;
    // 0 unless playing.
    double rate = 0;
    PlaybackStatus status = PlaybackStatus::stopped;
    PlayerAbilities can;
    std::optional<double> volume;
    std::optional<bool> shuffle;
    // "None", "Track" or "Playlist", as the player says.
    std::optional<QString> loop;
    // Names the current track's artwork, to ask for with requestArtwork;
    // absent when the track has none the desktop can show.
    std::optional<QString> artwork;

    friend bool operator==(const CurrentPlayer &, const CurrentPlayer &) = default;
};

struct NowPlaying {
    std::vector<PlayerEntry> players;
    std::optional<CurrentPlayer> current;
    // Players that left since the phone's previous now-playing reply.
    std::vector<QString> gone;

    friend bool operator==(const NowPlaying &, const NowPlaying &) = default;
};

// {"action":"nowPlaying","success":true,"players":[...],"current":{...},"gone":[...]};
// nullopt when a number is not finite.
std::optional<QByteArray> writeNowPlaying(const NowPlaying &state);

// {"action":"artwork","success":true,"player":...,"artwork":...,"image":"data:image/jpeg;base64,..."}
QByteArray writeArtwork(const QString &player, const QString &artwork, QByteArrayView jpeg);

// {"action":"playerGone","success":false,"player":...}: a command named a
// player that is not there (any more).
QByteArray writePlayerGone(const QString &player);

} // namespace quillfern::protocol
