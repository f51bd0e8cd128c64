#pragma once

#include "control/Clock.h"
#include "control/MediaPlayers.h"

#include <QDBusConnection>
#include <QDBusMessage>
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
// is never stood in for by another that took its name meanwhile.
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
    struct Player {
        control::MediaPlayerState state;
        QString owner;
        QString trackId;
        bool readingPosition = false;
        bool positionStale = false;
    };

    void listPlayers();
    void add(const QString &name, const QString &owner);
    void remove(const QString &name);
    void readProperties(const QString &name, const QString &interface);
    void readPosition(Player &player);
    Player *find(const QString &name);
    // The players that the signal's sender owns.
    std::vector<Player *> sentBy(const QDBusMessage &message);
    void apply(Player &player, const QVariantMap &properties);
    QDBusMessage call(const Player &player, const QString &method) const;

    QDBusConnection m_bus;
    const control::Clock &m_clock;
    std::vector<Player> m_players;
    // The last artwork made, by the address and file state it was made from.
    QString m_artworkKey;
    std::optional<QByteArray> m_artwork;
};

} // namespace quillfern::platform::mpris
