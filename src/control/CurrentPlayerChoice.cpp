#include "control/CurrentPlayerChoice.h"

#include <algorithm>

namespace quillfern::control {

namespace {

const MediaPlayerState *find(const std::vector<MediaPlayerState> &players, const QString &player)
{
    const auto found = std::find_if(players.begin(), players.end(),
                                    [&](const MediaPlayerState &state) { return state.player == player; });
    return found == players.end() ? nullptr : &*found;
}

} // namespace

void CurrentPlayerChoice::follow(const std::vector<MediaPlayerState> &players)
{
    // The choice leaves with the player chosen, and is not handed to the
    // player that comes first after it.
    if (!m_recent.empty() && !find(players, m_recent.front()))
        m_firstWasChosen = false;
    const auto gone =
        std::remove_if(m_recent.begin(), m_recent.end(), [&](const QString &player) { return !find(players, player); });
    m_recent.erase(gone, m_recent.end());
    QHash<QString, protocol::PlaybackStatus> statuses;
    for (const MediaPlayerState &state : players) {
        const auto before = m_lastStatus.constFind(state.player);
        const bool started = state.status == protocol::PlaybackStatus::playing
                             && (before == m_lastStatus.constEnd() || *before != protocol::PlaybackStatus::playing);
        if (started)
            putFirst(state.player, false);
        statuses.insert(state.player, state.status);
    }
    m_lastStatus = std::move(statuses);
}

void CurrentPlayerChoice::choose(const QString &player)
{
    putFirst(player, true);
}

void CurrentPlayerChoice::putFirst(const QString &player, bool chosen)
{
    m_recent.erase(std::remove(m_recent.begin(), m_recent.end(), player), m_recent.end());
    m_recent.insert(m_recent.begin(), player);
    m_firstWasChosen = chosen;
}

std::optional<QString> CurrentPlayerChoice::current(const std::vector<MediaPlayerState> &players) const
{
    if (players.empty())
        return std::nullopt;
    if (!m_recent.empty() && m_firstWasChosen && find(players, m_recent.front()))
        return m_recent.front();
    for (const QString &player : m_recent) {
        const MediaPlayerState *state = find(players, player);
        if (state && state->status == protocol::PlaybackStatus::playing)
            return player;
    }
    for (const MediaPlayerState &state : players) {
        if (state.status == protocol::PlaybackStatus::playing)
            return state.player;
    }
    for (const QString &player : m_recent) {
        if (find(players, player))
            return player;
    }
    return players.front().player;
}

} // namespace quillfern::control
