#include "peer/link/SessionRegistry.h"

#include "peer/link/EventStreamSession.h"
#include "peer/link/LinkToken.h"
#include "peer/link/WebSocketSession.h"
#include "protocol/PeerResponse.h"

#include <QSslSocket>
#include <QWebSocketProtocol>

namespace quillfern::peer {

namespace {

QByteArray deviceCredentialMessage(const QString &credential)
{
    protocol::PeerResponse reply;
    reply.action = QStringLiteral("deviceCredential");
    reply.success = true;
    reply.credential = credential;
    return *protocol::writePeerResponse(reply);
}

} // namespace

const WebSocketClosing &notTrustedClosing()
{
    static const WebSocketClosing closing{4403, QStringLiteral("no longer trusted")};
    return closing;
}

SessionRegistry::SessionRegistry(const LinkLimits &limits, QObject *parent)
    : QObject(parent)
    , m_limits(limits)
{
}

void SessionRegistry::open(QSslSocket *socket, const PeerId &peer, LinkTransport transport,
                           const QString &newCredential, const QByteArray &attempt)
{
    emit sessionStateChanged(peer, SessionState::connecting);
    LinkSession *session = makeSession(socket, peer, transport);
    m_sessions.insert(peer.id, session);
    if (!attempt.isEmpty())
        m_attempts.insert(peer.id, attempt);
    connect(session, &LinkSession::opened, this, [this, session, peer, newCredential] {
        // Said to this phone alone, before anything else reaches it.
        if (!newCredential.isEmpty())
            session->send(QString::fromUtf8(deviceCredentialMessage(newCredential)));
        emit sessionStateChanged(peer, SessionState::connected);
    });
    connect(session, &LinkSession::eventDecoded, this, [this, session](const protocol::InputEvent &event) {
        emit eventDecoded(session->peer().id, event, session->credit());
    });
    connect(session, &LinkSession::closed, this, [this, session, peer] {
        m_sessions.remove(peer.id);
        m_attempts.remove(peer.id);
        m_endedCredits.removeIf([](const auto &ended) { return ended.value().expired(); });
        m_endedCredits.insert(peer.id, session->credit());
        session->deleteLater();
        emit sessionStateChanged(peer, SessionState::notConnected);
    });
    session->start();
}

LinkSession *SessionRegistry::makeSession(QSslSocket *socket, const PeerId &peer, LinkTransport transport)
{
    switch (transport) {
    case LinkTransport::webSocket:
        return new WebSocketSession(socket, peer, m_limits, this);
    case LinkTransport::eventStream:
        break;
    }
    auto *stream = new EventStreamSession(socket, peer, newLinkToken(), m_limits, this);
    const QByteArray token = stream->token();
    m_streams.insert(token, stream);
    connect(stream, &LinkSession::closed, this, [this, token] { m_streams.remove(token); });
    connect(stream, &EventStreamSession::batchAnswered, this, &SessionRegistry::batchAnswered);
    return stream;
}

void SessionRegistry::broadcast(const QByteArray &message)
{
    const QString text = QString::fromUtf8(message);
    for (LinkSession *session : std::as_const(m_sessions))
        session->send(text);
}

void SessionRegistry::sendTo(quint64 peerId, const QByteArray &message)
{
    if (LinkSession *session = m_sessions.value(peerId))
        session->send(QString::fromUtf8(message));
}

void SessionRegistry::resumeDelivery(quint64 peerId)
{
    if (LinkSession *session = m_sessions.value(peerId))
        session->resumeDelivery();
}

void SessionRegistry::close(quint64 peerId, LinkCloseReason reason)
{
    LinkSession *session = m_sessions.value(peerId);
    if (!session) {
        if (const auto credit = m_endedCredits.take(peerId).lock())
            credit->cancel();
        return;
    }
    session->credit()->cancel();
    switch (reason) {
    case LinkCloseReason::disconnectedAtDesktop:
        session->close({QWebSocketProtocol::CloseCodeNormal, QStringLiteral("disconnected at the desktop")});
        break;
    case LinkCloseReason::inputBacklog:
        session->close({QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("too much input waiting")});
        break;
    case LinkCloseReason::forgotten:
        session->close(notTrustedClosing());
        break;
    }
}

EventStreamSession *SessionRegistry::stream(const QByteArray &token) const
{
    return m_streams.value(token);
}

bool SessionRegistry::cameFrom(const QByteArray &attempt) const
{
    return std::find(m_attempts.cbegin(), m_attempts.cend(), attempt) != m_attempts.cend();
}

} // namespace quillfern::peer
