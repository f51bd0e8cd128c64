#pragma once

#include "control/Clock.h"
#include "control/CurrentPlayerChoice.h"
#include "control/MediaPlayers.h"
#include "control/ResponseSender.h"
#include "protocol/NowPlaying.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>
#include <vector>

namespace quillfern::control {

// Tells the phones that asked what is playing, and then each change, and
// carries their commands to the player they name. However often players
// change, a phone gets at most one now-playing reply per `interval`, and a
// reply that would only move the position as the phone already moves it on
// is not sent; a phone that never asked gets nothing.
class NowPlayingFeed {
public:
    struct Timing {
        std::chrono::milliseconds interval{250};
        // A phone gets the same artwork again no sooner than this.
        std::chrono::milliseconds artworkInterval{1000};
    };

    NowPlayingFeed(MediaPlayers &players, ResponseSender &responses, const Clock &clock, Timing timing);

    void follow(PhoneId phone);
    void forget(PhoneId phone);
    void choose(PhoneId phone, const QString &player);
    void command(PhoneId phone, const QString &player, PlayerCommand command);
    void seek(PhoneId phone, const QString &player, double seconds);
    void setVolume(PhoneId phone, const QString &player, double level);
    void sendArtwork(PhoneId phone, const QString &player);

private:
    struct Follower {
        bool due = true;
        std::optional<Clock::TimePoint> sentAt;
        std::optional<protocol::NowPlaying> sent;
        // Left since the last reply to this phone; at most one entry per
        // player that was ever listed to it.
        std::vector<QString> gone;
        std::optional<Clock::TimePoint> artworkSentAt;
        QString artworkSent;
    };

    // The player's state, or nullopt after telling the phone it is gone.
    std::optional<MediaPlayerState> present(PhoneId phone, const QString &player);
    void playersChanged();
    void noteGone(const QString &player);
    void sendDue();
    void scheduleNext();
    protocol::NowPlaying state() const;
    bool onlyPositionMovedOn(const Follower &follower, const protocol::NowPlaying &now) const;

    MediaPlayers &m_players;
    ResponseSender &m_responses;
    const Clock &m_clock;
    const Timing m_timing;
    CurrentPlayerChoice m_choice;
    QHash<PhoneId, Follower> m_followers;
    QTimer m_timer;
};

// Names a track's artwork without telling the phone where it lies.
QString artworkName(const QString &player, const QString &artUrl);

} // namespace quillfern::control
