#pragma once

#include "control/MediaPlayers.h"

#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace quillfern::control {

// Which player the phones show: the user's own choice until another player
// starts playing after it; else the one playing (the one that started
// last, when several do); else the last one that played; else the first
// one listed.
class CurrentPlayerChoice {
public:
    // Takes in the players' latest state; call on every change.
    void follow(const std::vector<MediaPlayerState> &players);
    void choose(const QString &player);

    // nullopt when there is no player.
    std::optional<QString> current(const std::vector<MediaPlayerState> &players) const;

private:
    void putFirst(const QString &player, bool chosen);

    // Most recently started or chosen first; players that left are dropped.
    std::vector<QString> m_recent;
    // The first of m_recent got there by the user's choice.
    bool m_firstWasChosen = false;
    QHash<QString, protocol::PlaybackStatus> m_lastStatus;
};

} // namespace quillfern::control
