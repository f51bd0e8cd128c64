#include "peer/PeerListener.h"

#include "protocol/PeerResponse.h"

#include <algorithm>
#include <utility>

namespace quillfern::peer {

PeerListener::PeerListener(Identity identity, PeerLink &session, ServiceAdvertiser &advertiser,
                           control::CommandServices services, control::ShortcutProfile profile,
                           std::function<QDateTime()> now, QObject *parent)
    : QObject(parent)
    , m_macName(std::move(identity.macName))
    , m_now(std::move(now))
    , m_hardwareAddress(std::move(identity.hardwareAddress))
    , m_session(session)
    , m_advertiser(advertiser)
    , m_dispatcher(services, *this, std::move(profile))
{
    connect(&m_session, &PeerLink::eventReceived, this, &PeerListener::handleEvent);
    connect(&m_session, &PeerLink::sessionStateChanged, this, &PeerListener::handleStateChange);
    connect(&m_advertiser, &ServiceAdvertiser::failed, this, &PeerListener::publishAdvertiserError);
    // A phone's Shortcuts tab follows the user's edits at the desktop while
    // it is open, without asking again.
    connect(&services.tiles, &control::ShortcutTiles::changed, this, [this] { m_dispatcher.announceShortcuts(); });
    startAdvertising();
}

PeerListener::~PeerListener()
{
    // Quitting ends every link: nothing a phone sent may go on being typed,
    // nor a key it holds stay down, once the application is gone.
    for (const ConnectedPhone &phone : m_connectedPhones) {
        m_dispatcher.endLink(phone.peer.id);
    }
}

void PeerListener::handleEvent(const protocol::InputEvent &event, quint64 peerId)
{
    // A phone that sends text faster than it can be typed is cut off rather
    // than left to fill memory; its link's end drops what it left waiting.
    // Once, by the event that overflowed its queue: the events it sent after
    // that, refused, may still arrive before the link is gone. Another
    // phone's queue is its own, and that phone types on.
    const bool wasOverloaded = m_dispatcher.isInputOverloaded(peerId);
    m_dispatcher.handleEvent(event, peerId);
    if (!wasOverloaded && m_dispatcher.isInputOverloaded(peerId)) {
        m_session.closeLink(peerId, LinkCloseReason::inputBacklog);
    }
}

// Any phone's link coming or going resets the gesture in progress, which is
// shared by all of them; the tray follows every phone that is connected.
void PeerListener::handleStateChange(const PeerId &peer, SessionState state)
{
    switch (state) {
    case SessionState::connected:
        addConnectedPhone(peer);
        emit phoneAdmitted(peer);
        break;
    case SessionState::notConnected:
        m_dispatcher.endLink(peer.id);
        m_dispatcher.forgetPhone(peer.id);
        // Re-registering makes the desktop show up again at once on phones
        // that browsed while it was taken.
        m_advertiser.stop();
        startAdvertising();
        removeConnectedPhone(peer.id);
        break;
    case SessionState::connecting:
        m_dispatcher.resetInputState();
        break;
    }
}

void PeerListener::sendResponse(const protocol::PeerResponse &response)
{
    if (const std::optional<QByteArray> encoded = protocol::writePeerResponse(response)) {
        m_session.send(*encoded);
    }
}

void PeerListener::sendToPhone(control::PhoneId phone, const QByteArray &message)
{
    m_session.sendTo(phone, message);
}

QVariant PeerListener::connectedPeerValue() const
{
    return m_connectedPeer ? QVariant::fromValue(*m_connectedPeer) : QVariant();
}

QVariantList PeerListener::connectedPhonesValue() const
{
    QVariantList phones;
    for (const ConnectedPhone &phone : m_connectedPhones) {
        phones.append(QVariantMap{
            {QStringLiteral("id"), phone.peer.id},
            {QStringLiteral("displayName"), phone.peer.displayName},
            {QStringLiteral("address"), phone.peer.address},
            {QStringLiteral("since"), phone.since},
        });
    }
    return phones;
}

void PeerListener::disconnectTrustedPhone(const QString &trustedPhoneId)
{
    for (const ConnectedPhone &phone : m_connectedPhones) {
        if (phone.peer.trustedPhoneId == trustedPhoneId)
            m_session.closeLink(phone.peer.id, LinkCloseReason::forgotten);
    }
}

void PeerListener::disconnectPhone(const QVariant &peerId)
{
    bool isNumber = false;
    const quint64 id = peerId.toULongLong(&isNumber);
    const bool isConnected = std::any_of(m_connectedPhones.begin(), m_connectedPhones.end(),
                                         [id](const ConnectedPhone &phone) { return phone.peer.id == id; });
    if (isNumber && isConnected) {
        m_session.closeLink(id, LinkCloseReason::disconnectedAtDesktop);
    }
}

void PeerListener::addConnectedPhone(const PeerId &peer)
{
    removeConnectedPhone(peer.id);
    m_connectedPhones.push_back({peer, m_now()});
    publishConnectedPhones();
}

void PeerListener::removeConnectedPhone(quint64 peerId)
{
    const auto gone = std::remove_if(m_connectedPhones.begin(), m_connectedPhones.end(),
                                     [peerId](const ConnectedPhone &phone) { return phone.peer.id == peerId; });
    if (gone == m_connectedPhones.end()) {
        return;
    }
    m_connectedPhones.erase(gone, m_connectedPhones.end());
    publishConnectedPhones();
}

void PeerListener::publishConnectedPhones()
{
    emit connectedPhonesChanged();
    std::optional<PeerId> latest;
    if (!m_connectedPhones.empty()) {
        latest = m_connectedPhones.back().peer;
    }
    if (m_connectedPeer == latest) {
        return;
    }
    m_connectedPeer = std::move(latest);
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
