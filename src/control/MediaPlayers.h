#pragma once

#include "control/Clock.h"
#include "protocol/NowPlaying.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace quillfern::control {

enum class PlayerCommand { play, pause, playPause, next, previous };

struct MediaTrack {
    QString title;
    QString artist;
    QString album;
    // Seconds.
    std::optional<double> length;
    // The player's own address of the track's artwork, kept only when it is
    // one the desktop can serve; empty otherwise.
    QString artUrl;

    friend bool operator==(const MediaTrack &, const MediaTrack &) = default;
};

struct MediaPlayerState {
    QString player;
    QString identity;
    protocol::PlaybackStatus status = protocol::PlaybackStatus::stopped;
    MediaTrack track;
    // Seconds from the track's start when last read, and when that was.
    double position = 0;
    Clock::TimePoint positionReadAt{};
    double rate = 1;
    protocol::PlayerAbilities can;
    std::optional<double> volume;
    std::optional<bool> shuffle;
    std::optional<QString> loop;
};

// The session's media players as the desktop follows them. Each call names
// its player; a call for a player that is not there does nothing and says
// so, so that a command never reaches whichever player happens to answer.
class MediaPlayers : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // In the order they appeared.
    virtual std::vector<MediaPlayerState> players() const = 0;

    // False when there is no such player.
    virtual bool command(const QString &player, PlayerCommand command) = 0;
    virtual bool seek(const QString &player, double seconds) = 0;
    virtual bool setVolume(const QString &player, double level) = 0;

    // The artwork of the player's current track, as a JPEG of at most
    // 512 px a side and 256 KiB; nullopt when there is none or it cannot be
    // read as an image.
    virtual std::optional<QByteArray> artwork(const QString &player) = 0;

signals:
    // Anything about any player changed, a player came or went among them.
    void changed();
    void playerGone(const QString &player);
};

} // namespace quillfern::control
