#include "peer/PeerListener.h"

#include "protocol/PeerResponse.h"

#include <utility>

namespace quillfern::peer {

PeerListener::PeerListener(Identity identity, PeerLink &session, ServiceAdvertiser &advertiser,
                           control::CommandServices services, control::ShortcutProfile profile, QObject *parent)
    : QObject(parent)
    , m_macName(std::move(identity.macName))
    , m_hardwareAddress(std::move(identity.hardwareAddress))
    , m_session(session)
    , m_advertiser(advertiser)
    , m_dispatcher(services, *this, std::move(profile))
{
    connect(&m_session, &PeerLink::eventReceived, this, &PeerListener::handleEvent);
    connect(&m_session, &PeerLink::sessionStateChanged, this, &PeerListener::handleStateChange);
    connect(&m_advertiser, &ServiceAdvertiser::failed, this, &PeerListener::publishAdvertiserError);
    startAdvertising();
}

void PeerListener::handleEvent(const protocol::InputEvent &event)
{
    m_dispatcher.handleEvent(event);
}

// The state of any phone acts on the one published peer: the tray shows the
// phone whose link changed last.
void PeerListener::handleStateChange(const PeerId &peer, SessionState state)
{
    switch (state) {
    case SessionState::connected:
        setConnectedPeer(peer);
        break;
    case SessionState::notConnected:
        m_dispatcher.resetInputState();
        // Re-registering makes the desktop show up again at once on phones
        // that browsed while it was taken.
        m_advertiser.stop();
        startAdvertising();
        setConnectedPeer(std::nullopt);
        break;
    case SessionState::connecting:
        m_dispatcher.resetInputState();
        setConnectedPeer(std::nullopt);
        break;
    }
}

void PeerListener::sendResponse(const protocol::PeerResponse &response)
{
    if (const std::optional<QByteArray> encoded = protocol::writePeerResponse(response)) {
        m_session.send(*encoded);
    }
}

QVariant PeerListener::connectedPeerValue() const
{
    return m_connectedPeer ? QVariant::fromValue(*m_connectedPeer) : QVariant();
}

void PeerListener::setConnectedPeer(std::optional<PeerId> peer)
{
    if (m_connectedPeer == peer) {
        return;
    }
    m_connectedPeer = std::move(peer);
    emit connectedPeerChanged();
}

// The text stays until the process ends, so the tray keeps telling why
// phones may not see this desktop.
void PeerListener::publishAdvertiserError(const QString &description)
{
    if (m_advertiserError == description) {
        return;
    }
    m_advertiserError = description;
    emit advertiserErrorChanged();
}

void PeerListener::startAdvertising()
{
    m_advertiser.start(m_macName, m_session.port(), m_hardwareAddress);
}

} // namespace quillfern::peer
