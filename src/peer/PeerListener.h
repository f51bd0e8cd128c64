#pragma once

#include "control/CommandDispatcher.h"
#include "control/ResponseSender.h"
#include "peer/PeerId.h"
#include "peer/PeerLink.h"
#include "peer/ServiceAdvertiser.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <vector>

namespace quillfern::peer {

// The one object through which phones reach this desktop: it keeps the
// desktop discoverable, publishes which phones are connected and any
// discovery failure for the tray, and hands every event from a phone to the
// dispatcher on the GUI thread.
class PeerListener : public QObject, public control::ResponseSender {
    Q_OBJECT
    Q_PROPERTY(QString macName READ macName CONSTANT)
    // A PeerId, or null while no phone is connected.
    Q_PROPERTY(QVariant connectedPeer READ connectedPeerValue NOTIFY connectedPeerChanged)
    // Every connected phone, first connected first: maps of id, displayName,
    // address and since (a date-time).
    Q_PROPERTY(QVariantList connectedPhones READ connectedPhonesValue NOTIFY connectedPhonesChanged)
    // The reason discovery failed, or empty.
    Q_PROPERTY(QString advertiserError READ advertiserErrorText NOTIFY advertiserErrorChanged)

public:
    struct Identity {
        // The name phones see for this desktop.
        QString macName;
        // The primary interface's link-level address, announced to phones.
        std::optional<QString> hardwareAddress;
    };

    struct ConnectedPhone {
        PeerId peer;
        QDateTime since;
    };

    // `now` tells when a phone connected, for the panel.
    PeerListener(
        Identity identity, PeerLink &session, ServiceAdvertiser &advertiser, control::CommandServices services,
        control::ShortcutProfile profile, std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); },
        QObject *parent = nullptr);
    ~PeerListener() override;

    const QString &macName() const { return m_macName; }
    // The phone that connected last of those still connected: present
    // whenever any phone is, since the tray is the user's one sign that
    // someone controls this computer.
    const std::optional<PeerId> &connectedPeer() const { return m_connectedPeer; }
    const std::vector<ConnectedPhone> &connectedPhones() const { return m_connectedPhones; }
    const std::optional<QString> &advertiserError() const { return m_advertiserError; }
    const control::GestureState &gestureState() const { return m_dispatcher.state(); }

    // Runs one event from a phone. GUI thread only.
    void handleEvent(const protocol::InputEvent &event, quint64 peerId);

    // Reacts to a phone's link changing state. GUI thread only.
    void handleStateChange(const PeerId &peer, SessionState state);

    // Encodes the reply and sends it to every connected phone. Any thread.
    void sendResponse(const protocol::PeerResponse &response) override;
    // Sends to that phone alone. Any thread.
    void sendToPhone(control::PhoneId phone, const QByteArray &message) override;

    // Ends the link of one connected phone, at the user's word.
    Q_INVOKABLE void disconnectPhone(const QVariant &peerId);
    // Ends the links of a trusted phone that the user forgot, telling it
    // that it is trusted no more.
    void disconnectTrustedPhone(const QString &trustedPhoneId);

signals:
    void connectedPeerChanged();
    void connectedPhonesChanged();
    void advertiserErrorChanged();
    // A phone's link is open: it controls this computer from now on.
    void phoneAdmitted(const quillfern::peer::PeerId &peer);

private:
    QVariant connectedPeerValue() const;
    QVariantList connectedPhonesValue() const;
    void addConnectedPhone(const PeerId &peer);
    void removeConnectedPhone(quint64 peerId);
    QString advertiserErrorText() const { return m_advertiserError.value_or(QString()); }
    void publishConnectedPhones();
    void publishAdvertiserError(const QString &description);
    void startAdvertising();

    const QString m_macName;
    const std::function<QDateTime()> m_now;
    std::vector<ConnectedPhone> m_connectedPhones;
    std::optional<PeerId> m_connectedPeer;
    std::optional<QString> m_advertiserError;
    const std::optional<QString> m_hardwareAddress;
    PeerLink &m_session;
    ServiceAdvertiser &m_advertiser;
    control::CommandDispatcher m_dispatcher;
};

} // namespace quillfern::peer
