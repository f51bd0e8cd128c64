#include "platform/linux/mpris/MprisPlayers.h"

#include "platform/linux/mpris/ArtworkImage.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace quillfern::platform::mpris {

namespace {

Q_LOGGING_CATEGORY(mprisLog, "quillfern.mpris")

const QString namePrefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString rootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString noTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// A session rarely has more than a few players; a program that takes name
// after name must not make the desktop follow, or the phones list, them all.
constexpr std::size_t mostPlayers = 16;
// What a player says is shown on a phone, not kept as a file: longer texts
// are cut.
constexpr qsizetype longestText = 256;
constexpr double microsecondsPerSecond = 1e6;
// A player tells a few changes a second at most, even while its volume is
// dragged; a program that sends far more is not heard for a while.
constexpr int mostSignalsPerSecond = 100;
constexpr auto mutedFor = std::chrono::seconds(3);

QVariant unwrapped(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

QVariantMap toMap(const QVariant &value)
{
    const QVariant inner = unwrapped(value);
    if (inner.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(inner.value<QDBusArgument>());
    return inner.toMap();
}

QString shortText(const QString &text)
{
    return text.left(longestText);
}

QString toText(const QVariant &value)
{
    const QVariant inner = unwrapped(value);
    if (inner.userType() == qMetaTypeId<QDBusObjectPath>())
        return inner.value<QDBusObjectPath>().path();
    if (inner.userType() == qMetaTypeId<QDBusArgument>()) {
        const QStringList list = qdbus_cast<QStringList>(inner.value<QDBusArgument>());
        return list.join(QStringLiteral(", "));
    }
    if (inner.userType() == QMetaType::QStringList)
        return inner.toStringList().join(QStringLiteral(", "));
    return inner.toString();
}

std::optional<double> toNumber(const QVariant &value)
{
    bool isNumber = false;
    const double number = unwrapped(value).toDouble(&isNumber);
    if (!isNumber || !std::isfinite(number))
        return std::nullopt;
    return number;
}

protocol::PlaybackStatus toStatus(const QString &status)
{
    if (status == QLatin1String("Playing"))
        return protocol::PlaybackStatus::playing;
    if (status == QLatin1String("Paused"))
        return protocol::PlaybackStatus::paused;
    return protocol::PlaybackStatus::stopped;
}

QString methodName(control::PlayerCommand command)
{
    switch (command) {
    case control::PlayerCommand::play:
        return QStringLiteral("Play");
    case control::PlayerCommand::pause:
        return QStringLiteral("Pause");
    case control::PlayerCommand::playPause:
        return QStringLiteral("PlayPause");
    case control::PlayerCommand::next:
        return QStringLiteral("Next");
    case control::PlayerCommand::previous:
        break;
    }
    return QStringLiteral("Previous");
}

// A file's artwork is made again when the file changes.
QString artworkKey(const QString &artUrl)
{
    const QUrl url(artUrl);
    if (!url.isLocalFile())
        return artUrl;
    const QFileInfo info(url.toLocalFile());
    return QStringLiteral("%1\n%2\n%3").arg(artUrl).arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

} // namespace

MprisPlayers::MprisPlayers(QDBusConnection bus, const control::Clock &clock, QObject *parent)
    : control::MediaPlayers(parent)
    , m_bus(std::move(bus))
    , m_clock(clock)
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                  QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                  SLOT(noteOwnerChange(QString, QString, QString)));
    listPlayers();
}

std::vector<control::MediaPlayerState> MprisPlayers::players() const
{
    std::vector<control::MediaPlayerState> states;
    states.reserve(m_players.size());
    for (const Player &player : m_players)
        states.push_back(player.state);
    return states;
}

void MprisPlayers::listPlayers()
{
    const QDBusMessage list =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(list), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        if (reply.isError())
            return;
        for (const QString &name : reply.value()) {
            if (!name.startsWith(namePrefix))
                continue;
            const QDBusMessage owner =
                QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                               QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"))
                << name;
            auto *ownerWatcher = new QDBusPendingCallWatcher(m_bus.asyncCall(owner), this);
            connect(ownerWatcher, &QDBusPendingCallWatcher::finished, this, [this, name](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                const QDBusPendingReply<QString> ownerReply = *w;
                if (!ownerReply.isError() && !find(name))
                    add(name, ownerReply.value());
            });
        }
    });
}

void MprisPlayers::noteOwnerChange(const QString &name, const QString &, const QString &newOwner)
{
    if (!name.startsWith(namePrefix))
        return;
    remove(name);
    if (!newOwner.isEmpty())
        add(name, newOwner);
}

void MprisPlayers::add(const QString &name, const QString &owner)
{
    if (m_players.size() >= mostPlayers)
        return;
    if (!isOwnerKnown(owner) && !isMuted(owner))
        listen(owner);
    Player player;
    player.owner = owner;
    player.state.player = name;
    player.state.identity = shortText(name.mid(namePrefix.size()));
    player.state.positionReadAt = m_clock.now();
    m_players.push_back(std::move(player));
    readProperties(m_players.back(), rootInterface);
    readProperties(m_players.back(), playerInterface);
    emit changed();
}

void MprisPlayers::remove(const QString &name)
{
    const auto gone = std::remove_if(m_players.begin(), m_players.end(),
                                     [&](const Player &player) { return player.state.player == name; });
    if (gone == m_players.end())
        return;
    const QString owner = gone->owner;
    m_players.erase(gone, m_players.end());
    // One that is not heard stays so until its time is up, or taking its
    // name back would start it afresh, and the time that was already
    // running would end the new one's early.
    if (!isOwnerKnown(owner) && !isMuted(owner)) {
        stopListening(owner);
        m_chatter.remove(owner);
    }
    emit playerGone(name);
    emit changed();
}

MprisPlayers::Player *MprisPlayers::find(const QString &name)
{
    const auto found = std::find_if(m_players.begin(), m_players.end(),
                                    [&](const Player &player) { return player.state.player == name; });
    return found == m_players.end() ? nullptr : &*found;
}

std::vector<MprisPlayers::Player *> MprisPlayers::sentBy(const QDBusMessage &message)
{
    std::vector<Player *> players;
    for (Player &player : m_players) {
        if (player.owner == message.service())
            players.push_back(&player);
    }
    return players;
}

bool MprisPlayers::isOwnerKnown(const QString &owner) const
{
    return std::any_of(m_players.begin(), m_players.end(), [&](const Player &player) { return player.owner == owner; });
}

bool MprisPlayers::isMuted(const QString &owner) const
{
    return m_chatter.value(owner).muted;
}

// One match rule for each owner, not one for every sender, so that the bus
// itself stops sending what an owner that is not heard sends.
void MprisPlayers::listen(const QString &owner)
{
    m_bus.connect(owner, objectPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                  SLOT(notePropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    m_bus.connect(owner, objectPath, playerInterface, QStringLiteral("Seeked"), this,
                  SLOT(noteSeeked(qlonglong, QDBusMessage)));
}

void MprisPlayers::stopListening(const QString &owner)
{
    m_bus.disconnect(owner, objectPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                     SLOT(notePropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    m_bus.disconnect(owner, objectPath, playerInterface, QStringLiteral("Seeked"), this,
                     SLOT(noteSeeked(qlonglong, QDBusMessage)));
}

bool MprisPlayers::heard(const QString &owner)
{
    Chatter &chatter = m_chatter[owner];
    if (chatter.muted)
        return false;
    const control::Clock::TimePoint now = m_clock.now();
    if (now - chatter.since >= std::chrono::seconds(1)) {
        chatter.since = now;
        chatter.told = 0;
    }
    if (++chatter.told <= mostSignalsPerSecond)
        return true;
    chatter.muted = true;
    stopListening(owner);
    qCWarning(mprisLog, "the media player at %s sends more than %d changes a second; it is not heard for %lld s",
              qUtf8Printable(owner), mostSignalsPerSecond, static_cast<long long>(mutedFor.count()));
    QTimer::singleShot(mutedFor, this, [this, owner] { hearAgain(owner); });
    return false;
}

void MprisPlayers::hearAgain(const QString &owner)
{
    m_chatter.remove(owner);
    if (!isOwnerKnown(owner))
        return;
    listen(owner);
    // What it told while it was not heard is read afresh.
    for (Player &player : m_players) {
        if (player.owner == owner) {
            readProperties(player, rootInterface);
            readProperties(player, playerInterface);
        }
    }
}

void MprisPlayers::readProperties(Player &player, const QString &interface)
{
    QDBusMessage getAll =
        QDBusMessage::createMethodCall(player.owner, objectPath, propertiesInterface, QStringLiteral("GetAll"));
    getAll << interface;
    ask(player, interface == rootInterface ? &Player::rootProperties : &Player::playerProperties, getAll,
        &MprisPlayers::applyAll);
}

void MprisPlayers::readPosition(Player &player)
{
    QDBusMessage get =
        QDBusMessage::createMethodCall(player.owner, objectPath, propertiesInterface, QStringLiteral("Get"));
    get << playerInterface << QStringLiteral("Position");
    ask(player, &Player::position, get, &MprisPlayers::applyPosition);
}

void MprisPlayers::ask(Player &player, Asking Player::*kind, const QDBusMessage &question, Answer answer)
{
    Asking &asking = player.*kind;
    if (asking.asking) {
        asking.again = true;
        return;
    }
    asking = {true, false};
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(question), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, name = player.state.player, owner = player.owner, kind, question,
             answer](QDBusPendingCallWatcher *call) {
                call->deleteLater();
                Player *answered = find(name);
                if (!answered || answered->owner != owner)
                    return;
                (answered->*kind).asking = false;
                const QDBusMessage reply = call->reply();
                if (reply.type() == QDBusMessage::ReplyMessage)
                    (this->*answer)(*answered, reply);
                if ((answered->*kind).again) {
                    (answered->*kind).again = false;
                    ask(*answered, kind, question, answer);
                }
            });
}

void MprisPlayers::applyAll(Player &player, const QDBusMessage &reply)
{
    apply(player, toMap(reply.arguments().value(0)));
}

void MprisPlayers::applyPosition(Player &player, const QDBusMessage &reply)
{
    if (const auto microseconds = toNumber(reply.arguments().value(0))) {
        player.state.position = *microseconds / microsecondsPerSecond;
        player.state.positionReadAt = m_clock.now();
        emit changed();
    }
}

void MprisPlayers::notePropertiesChanged(const QString &interface, const QVariantMap &changedProperties,
                                         const QStringList &invalidated, const QDBusMessage &message)
{
    // Counted whatever its interface: the bus sends every one of them here,
    // and a flood of changes nobody shows costs as much as any other.
    const std::vector<Player *> players = sentBy(message);
    if (players.empty() || !heard(message.service()))
        return;
    if (interface != rootInterface && interface != playerInterface)
        return;
    for (Player *player : players) {
        apply(*player, changedProperties);
        if (!invalidated.isEmpty())
            readProperties(*player, interface);
    }
}

void MprisPlayers::noteSeeked(qlonglong microseconds, const QDBusMessage &message)
{
    const std::vector<Player *> players = sentBy(message);
    if (players.empty() || !heard(message.service()))
        return;
    for (Player *player : players) {
        player->state.position = static_cast<double>(microseconds) / microsecondsPerSecond;
        player->state.positionReadAt = m_clock.now();
    }
    emit changed();
}

void MprisPlayers::apply(Player &player, const QVariantMap &properties)
{
    control::MediaPlayerState &state = player.state;
    bool positionMayHaveMoved = false;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        const QString &key = it.key();
        const QVariant &value = it.value();
        if (key == QLatin1String("Identity")) {
            state.identity = shortText(toText(value));
        } else if (key == QLatin1String("PlaybackStatus")) {
            state.status = toStatus(toText(value));
            positionMayHaveMoved = true;
        } else if (key == QLatin1String("Rate")) {
            state.rate = toNumber(value).value_or(1.0);
            positionMayHaveMoved = true;
        } else if (key == QLatin1String("Metadata")) {
            const QVariantMap metadata = toMap(value);
            control::MediaTrack track;
            track.title = shortText(toText(metadata.value(QStringLiteral("xesam:title"))));
            track.artist = shortText(toText(metadata.value(QStringLiteral("xesam:artist"))));
            track.album = shortText(toText(metadata.value(QStringLiteral("xesam:album"))));
            if (const auto length = toNumber(metadata.value(QStringLiteral("mpris:length"))); length && *length > 0)
                track.length = *length / microsecondsPerSecond;
            const QString artUrl = toText(metadata.value(QStringLiteral("mpris:artUrl")));
            if (isServableArtUrl(artUrl))
                track.artUrl = artUrl;
            player.trackId = toText(metadata.value(QStringLiteral("mpris:trackid")));
            state.track = std::move(track);
            positionMayHaveMoved = true;
        } else if (key == QLatin1String("Volume")) {
            state.volume = toNumber(value);
        } else if (key == QLatin1String("Shuffle")) {
            state.shuffle = unwrapped(value).toBool();
        } else if (key == QLatin1String("LoopStatus")) {
            state.loop = shortText(toText(value));
        } else if (key == QLatin1String("CanPlay")) {
            state.can.play = unwrapped(value).toBool();
        } else if (key == QLatin1String("CanPause")) {
            state.can.pause = unwrapped(value).toBool();
        } else if (key == QLatin1String("CanGoNext")) {
            state.can.next = unwrapped(value).toBool();
        } else if (key == QLatin1String("CanGoPrevious")) {
            state.can.previous = unwrapped(value).toBool();
        } else if (key == QLatin1String("CanSeek")) {
            state.can.seek = unwrapped(value).toBool();
        } else if (key == QLatin1String("Position")) {
            if (const auto microseconds = toNumber(value)) {
                state.position = *microseconds / microsecondsPerSecond;
                state.positionReadAt = m_clock.now();
            }
        }
    }
    if (positionMayHaveMoved)
        readPosition(player);
    emit changed();
}

QDBusMessage MprisPlayers::call(const Player &player, const QString &method) const
{
    return QDBusMessage::createMethodCall(player.owner, objectPath, playerInterface, method);
}

bool MprisPlayers::command(const QString &name, control::PlayerCommand command)
{
    const Player *player = find(name);
    if (!player)
        return false;
    m_bus.asyncCall(call(*player, methodName(command)));
    return true;
}

bool MprisPlayers::seek(const QString &name, double seconds)
{
    const Player *player = find(name);
    if (!player)
        return false;
    const auto target = static_cast<qlonglong>(std::llround(seconds * microsecondsPerSecond));
    if (!player->trackId.isEmpty() && player->trackId != noTrack && player->trackId.startsWith(QLatin1Char('/'))) {
        QDBusMessage setPosition = call(*player, QStringLiteral("SetPosition"));
        setPosition << QVariant::fromValue(QDBusObjectPath(player->trackId)) << target;
        m_bus.asyncCall(setPosition);
        return true;
    }
    // Without a track id the only way is a step from where the player is.
    const control::MediaPlayerState &state = player->state;
    const double rate = state.status == protocol::PlaybackStatus::playing ? state.rate : 0.0;
    const double now =
        state.position + rate * std::chrono::duration<double>(m_clock.now() - state.positionReadAt).count();
    QDBusMessage step = call(*player, QStringLiteral("Seek"));
    step << static_cast<qlonglong>(std::llround((seconds - now) * microsecondsPerSecond));
    m_bus.asyncCall(step);
    return true;
}

bool MprisPlayers::setVolume(const QString &name, double level)
{
    const Player *player = find(name);
    if (!player)
        return false;
    QDBusMessage set =
        QDBusMessage::createMethodCall(player->owner, objectPath, propertiesInterface, QStringLiteral("Set"));
    set << playerInterface << QStringLiteral("Volume") << QVariant::fromValue(QDBusVariant(level));
    m_bus.asyncCall(set);
    return true;
}

std::optional<QByteArray> MprisPlayers::artwork(const QString &name)
{
    const Player *player = find(name);
    if (!player || player->state.track.artUrl.isEmpty())
        return std::nullopt;
    const QString key = artworkKey(player->state.track.artUrl);
    if (key != m_artworkKey) {
        m_artworkKey = key;
        m_artwork = artworkImage(player->state.track.artUrl);
    }
    return m_artwork;
}

} // namespace quillfern::platform::mpris
