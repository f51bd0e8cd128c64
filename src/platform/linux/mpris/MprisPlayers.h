#pragma once

#include "control/Clock.h"
#include "control/MediaPlayers.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace quillfern::platform::mpris {

// Follows the session's MPRIS players (org.mpris.MediaPlayer2.* names): who
// owns each name, their PropertiesChanged and Seeked signals, and their
// position, read back after each change that may move it. Commands go to
// the owner of the name they give as it is known here, so a player that left
// is never stood in for by another that took its name meanwhile. A program
// that sends more signals than any player needs is not heard for a while and
// then read afresh, so that it cannot fill the desktop's memory with them.
class MprisPlayers : public control::MediaPlayers {
    Q_OBJECT

public:
    MprisPlayers(QDBusConnection bus, const control::Clock &clock, QObject *parent = nullptr);

    std::vector<control::MediaPlayerState> players() const override;
    bool command(const QString &player, control::PlayerCommand command) override;
    bool seek(const QString &player, double seconds) override;
    bool setVolume(const QString &player, double level) override;
    std::optional<QByteArray> artwork(const QString &player) override;

private slots:
    void noteOwnerChange(const QString &name, const QString &oldOwner, const QString &newOwner);
    void notePropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated,
                               const QDBusMessage &message);
    void noteSeeked(qlonglong microseconds, const QDBusMessage &message);

private:
    // One question of a kind at a time: a change told while it is being
    // asked makes it asked once more when the answer comes.
    struct Asking {
        bool asking = false;
        bool again = false;
    };

    struct Player {
        control::MediaPlayerState state;
        QString owner;
        QString trackId;
        Asking position;
        Asking rootProperties;
        Asking playerProperties;
    };

    // The signals an owner told since `since`, and whether it is heard.
    struct Chatter {
        control::Clock::TimePoint since{};
        int told = 0;
        bool muted = false;
    };

    using Answer = void (MprisPlayers::*)(Player &player, const QDBusMessage &reply);

    void listPlayers();
    void add(const QString &name, const QString &owner);
    void remove(const QString &name);
    void readProperties(Player &player, const QString &interface);
    void readPosition(Player &player);
    void ask(Player &player, Asking Player::*kind, const QDBusMessage &question, Answer answer);
    void applyAll(Player &player, const QDBusMessage &reply);
    void applyPosition(Player &player, const QDBusMessage &reply);
    bool isOwnerKnown(const QString &owner) const;
    bool isMuted(const QString &owner) const;
    void listen(const QString &owner);
    void stopListening(const QString &owner);
    // False for a signal that its owner sends while it is not heard; one
    // that sends too many within a second is not heard for a while.
    bool heard(const QString &owner);
    void hearAgain(const QString &owner);
    Player *find(const QString &name);
    // The players that the signal's sender owns.
    std::vector<Player *> sentBy(const QDBusMessage &message);
    void apply(Player &player, const QVariantMap &properties);
    QDBusMessage call(const Player &player, const QString &method) const;

    QDBusConnection m_bus;
    const control::Clock &m_clock;
    std::vector<Player> m_players;
    QHash<QString, Chatter> m_chatter;
    // The last artwork made, by the address and file state it was made from.
    QString m_artworkKey;
    std::optional<QByteArray> m_artwork;
};

} // namespace quillfern::platform::mpris
