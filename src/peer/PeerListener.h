#pragma once

#include "control/CommandDispatcher.h"
#include "control/ResponseSender.h"
#include "peer/PeerId.h"
#include "peer/PeerLink.h"
#include "peer/ServiceAdvertiser.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace quillfern::peer {

// The one object through which phones reach this desktop: it keeps the
// desktop discoverable, publishes which phone is connected and any discovery
// failure for the tray, and hands every event from a phone to the
// dispatcher on the GUI thread.
class PeerListener : public QObject, public control::ResponseSender {
    Q_OBJECT
    Q_PROPERTY(QString macName READ macName CONSTANT)
    // A PeerId, or null while no phone is connected.
    Q_PROPERTY(QVariant connectedPeer READ connectedPeerValue NOTIFY connectedPeerChanged)
    // The reason discovery failed, or empty.
    Q_PROPERTY(QString advertiserError READ advertiserErrorText NOTIFY advertiserErrorChanged)

public:
    struct Identity {
        // The name phones see for this desktop.
        QString macName;
        // The primary interface's link-level address, announced to phones.
        std::optional<QString> hardwareAddress;
    };

    PeerListener(Identity identity, PeerLink &session, ServiceAdvertiser &advertiser,
                 control::CommandServices services, control::ShortcutProfile profile, QObject *parent = nullptr);

    const QString &macName() const { return m_macName; }
    const std::optional<PeerId> &connectedPeer() const { return m_connectedPeer; }
    const std::optional<QString> &advertiserError() const { return m_advertiserError; }
    const control::GestureState &gestureState() const { return m_dispatcher.state(); }

    // Runs one event from a phone. GUI thread only.
    void handleEvent(const protocol::InputEvent &event);

    // Reacts to a phone's link changing state. GUI thread only.
    void handleStateChange(const PeerId &peer, SessionState state);

    // Encodes the reply and sends it to every connected phone. Any thread.
    void sendResponse(const protocol::PeerResponse &response) override;

signals:
    void connectedPeerChanged();
    void advertiserErrorChanged();

private:
    QVariant connectedPeerValue() const;
    QString advertiserErrorText() const { return m_advertiserError.value_or(QString()); }
    void setConnectedPeer(std::optional<PeerId> peer);
    void publishAdvertiserError(const QString &description);
    void startAdvertising();

    const QString m_macName;
    std::optional<PeerId> m_connectedPeer;
    std::optional<QString> m_advertiserError;
    const std::optional<QString> m_hardwareAddress;
    PeerLink &m_session;
    ServiceAdvertiser &m_advertiser;
    control::CommandDispatcher m_dispatcher;
};

} // namespace quillfern::peer
