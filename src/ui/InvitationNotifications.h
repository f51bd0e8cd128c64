#pragma once

#include "peer/PeerId.h"

#include <QDBusConnection>
#include <QObject>

#include <map>
#include <optional>

namespace quillfern::l10n {
class MacLocalizationManager;
}

namespace quillfern::ui {

// A desktop notification for each phone that asks to join, so that a
// prompt that opened behind other windows is not missed. Its two actions
// decline or bring the prompt to the front; none lets the phone in, so a
// stray key or click in a bubble cannot. Where no notification server
// answers there is simply no notification.
class InvitationNotifications : public QObject {
    Q_OBJECT

public:
    InvitationNotifications(const QDBusConnection &bus, const l10n::MacLocalizationManager &texts,
                            QObject *parent = nullptr);
    ~InvitationNotifications() override;

    void raise(const peer::PeerId &peer);
    // The invitation ended, however: its notification goes.
    void withdraw(quint64 peerId);

signals:
    void declineChosen(quint64 peerId);
    // `activationToken` is the server's leave for the prompt to take the
    // focus, or empty when it gave none.
    void reviewChosen(quint64 peerId, const QString &activationToken);

private slots:
    void takeAction(uint notification, const QString &key);
    void keepActivationToken(uint notification, const QString &token);
    void forget(uint notification);

private:
    struct Shown {
        // Nothing until the server has answered with its number.
        std::optional<uint> notification;
        QString activationToken;
    };

    void close(uint notification);
    std::map<quint64, Shown>::iterator find(uint notification);

    QDBusConnection m_bus;
    const l10n::MacLocalizationManager &m_texts;
    std::map<quint64, Shown> m_shown;
};

} // namespace quillfern::ui
