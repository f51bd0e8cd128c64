#include "control/NowPlayingFeed.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cmath>

namespace quillfern::control {

namespace {

using Seconds = std::chrono::duration<double>;

// Closer than this to where the phone's own count has it, a position is
// not worth a reply.
constexpr double positionTolerance = 0.5;

double movedOn(double position, double rate, Clock::TimePoint from, Clock::TimePoint to)
{
    return position + rate * Seconds(to - from).count();
}

} // namespace

QString artworkName(const QString &player, const QString &artUrl)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(player.toUtf8());
    hash.addData(QByteArrayView("\n", 1));
    hash.addData(artUrl.toUtf8());
    return QString::fromLatin1(hash.result().left(8).toHex());
}

NowPlayingFeed::NowPlayingFeed(MediaPlayers &players, ResponseSender &responses, const Clock &clock, Timing timing)
    : m_players(players)
    , m_responses(responses)
    , m_clock(clock)
    , m_timing(timing)
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { sendDue(); });
    QObject::connect(&m_players, &MediaPlayers::changed, &m_timer, [this] { playersChanged(); });
    QObject::connect(&m_players, &MediaPlayers::playerGone, &m_timer,
                     [this](const QString &player) { noteGone(player); });
}

void NowPlayingFeed::follow(PhoneId phone)
{
    // Asking again is how a phone gets the whole state anew, in its turn.
    Follower &follower = m_followers[phone];
    follower.due = true;
    follower.sent.reset();
    sendDue();
}

void NowPlayingFeed::forget(PhoneId phone)
{
    m_followers.remove(phone);
}

std::optional<MediaPlayerState> NowPlayingFeed::present(PhoneId phone, const QString &player)
{
    for (MediaPlayerState &state : m_players.players()) {
        if (state.player == player)
            return std::move(state);
    }
    m_responses.sendToPhone(phone, protocol::writePlayerGone(player));
    return std::nullopt;
}

void NowPlayingFeed::choose(PhoneId phone, const QString &player)
{
    if (!present(phone, player))
        return;
    m_choice.choose(player);
    playersChanged();
}

void NowPlayingFeed::command(PhoneId phone, const QString &player, PlayerCommand command)
{
    const auto state = present(phone, player);
    if (!state)
        return;
    const bool allowed = [&] {
        switch (command) {
        case PlayerCommand::play:
            return state->can.play;
        case PlayerCommand::pause:
            return state->can.pause;
        case PlayerCommand::playPause:
            return state->can.play || state->can.pause;
        case PlayerCommand::next:
            return state->can.next;
        case PlayerCommand::previous:
            return state->can.previous;
        }
        return false;
    }();
    if (allowed)
        m_players.command(player, command);
}

void NowPlayingFeed::seek(PhoneId phone, const QString &player, double seconds)
{
    const auto state = present(phone, player);
    if (!state || !state->can.seek)
        return;
    const double end = state->track.length.value_or(seconds);
    m_players.seek(player, std::clamp(seconds, 0.0, std::max(0.0, end)));
}

void NowPlayingFeed::setVolume(PhoneId phone, const QString &player, double level)
{
    const auto state = present(phone, player);
    if (state && state->volume)
        m_players.setVolume(player, std::clamp(level, 0.0, 1.0));
}

void NowPlayingFeed::sendArtwork(PhoneId phone, const QString &player)
{
    const auto state = present(phone, player);
    if (!state || state->track.artUrl.isEmpty())
        return;
    // Only the artwork that the phones are shown, and only to a phone that
    // follows: the player's address says what is read, nothing the phone
    // sends does.
    const auto follower = m_followers.find(phone);
    if (follower == m_followers.end() || m_choice.current(m_players.players()) != player)
        return;
    const QString name = artworkName(player, state->track.artUrl);
    const auto now = m_clock.now();
    if (follower->artworkSent == name && follower->artworkSentAt
        && now - *follower->artworkSentAt < m_timing.artworkInterval)
        return;
    const std::optional<QByteArray> jpeg = m_players.artwork(player);
    if (!jpeg)
        return;
    follower->artworkSent = name;
    follower->artworkSentAt = now;
    m_responses.sendToPhone(phone, protocol::writeArtwork(player, name, *jpeg));
}

void NowPlayingFeed::playersChanged()
{
    m_choice.follow(m_players.players());
    for (Follower &follower : m_followers)
        follower.due = true;
    sendDue();
}

void NowPlayingFeed::noteGone(const QString &player)
{
    for (Follower &follower : m_followers) {
        const bool wasListed =
            follower.sent
            && std::any_of(follower.sent->players.begin(), follower.sent->players.end(),
                           [&](const protocol::PlayerEntry &entry) { return entry.player == player; });
        if (wasListed && std::find(follower.gone.begin(), follower.gone.end(), player) == follower.gone.end())
            follower.gone.push_back(player);
    }
    playersChanged();
}

protocol::NowPlaying NowPlayingFeed::state() const
{
    const std::vector<MediaPlayerState> players = m_players.players();
    protocol::NowPlaying state;
    for (const MediaPlayerState &player : players)
        state.players.push_back({player.player, player.identity});
    const std::optional<QString> current = m_choice.current(players);
    const auto found = std::find_if(players.begin(), players.end(),
                                    [&](const MediaPlayerState &player) { return player.player == current; });
    if (found == players.end())
        return state;
    const MediaPlayerState &player = *found;
    const bool playing = player.status == protocol::PlaybackStatus::playing;
    const double rate = playing ? player.rate : 0.0;
    double position = movedOn(player.position, rate, player.positionReadAt, m_clock.now());
    position = std::max(0.0, player.track.length ? std::min(position, *player.track.length) : position);
    state.current = protocol::CurrentPlayer{
        .player = player.player,
        .title = player.track.title,
        .artist = player.track.artist,
        .album = player.track.album,
        .length = player.track.length,
        .position = position,
        .rate = rate,
        .status = player.status,
        .can = player.can,
        .volume = player.volume,
        .shuffle = player.shuffle,
        .loop = player.loop,
        .artwork = player.track.artUrl.isEmpty() ? std::nullopt
                                                 : std::optional(artworkName(player.player, player.track.artUrl)),
    };
    return state;
}

bool NowPlayingFeed::onlyPositionMovedOn(const Follower &follower, const protocol::NowPlaying &now) const
{
    if (!follower.sent || !follower.sentAt || !follower.gone.empty())
        return false;
    const protocol::NowPlaying &before = *follower.sent;
    if (!before.current || !now.current) {
        return before == now;
    }
    protocol::CurrentPlayer expected = *before.current;
    expected.position = movedOn(expected.position, expected.rate, *follower.sentAt, m_clock.now());
    const double drift = std::fabs(expected.position - now.current->position);
    expected.position = now.current->position;
    return before.players == now.players && expected == *now.current && drift < positionTolerance;
}

void NowPlayingFeed::sendDue()
{
    const auto now = m_clock.now();
    std::optional<protocol::NowPlaying> latest;
    for (auto it = m_followers.begin(); it != m_followers.end(); ++it) {
        Follower &follower = *it;
        if (!follower.due || (follower.sentAt && now - *follower.sentAt < m_timing.interval))
            continue;
        follower.due = false;
        if (!latest)
            latest = state();
        if (onlyPositionMovedOn(follower, *latest))
            continue;
        protocol::NowPlaying reply = *latest;
        reply.gone = std::exchange(follower.gone, {});
        const std::optional<QByteArray> encoded = protocol::writeNowPlaying(reply);
        if (!encoded)
            continue;
        reply.gone.clear();
        follower.sent = std::move(reply);
        follower.sentAt = now;
        m_responses.sendToPhone(it.key(), *encoded);
    }
    scheduleNext();
}

void NowPlayingFeed::scheduleNext()
{
    const auto now = m_clock.now();
    std::optional<std::chrono::nanoseconds> wait;
    for (const Follower &follower : std::as_const(m_followers)) {
        if (!follower.due || !follower.sentAt)
            continue;
        const auto left = std::max(std::chrono::nanoseconds(0), m_timing.interval - (now - *follower.sentAt));
        wait = wait ? std::min(*wait, left) : left;
    }
    if (!wait) {
        m_timer.stop();
        return;
    }
    m_timer.start(std::chrono::ceil<std::chrono::milliseconds>(*wait));
}

} // namespace quillfern::control
