#pragma once

#include "peer/PeerId.h"
#include "peer/PhoneAdmission.h"
#include "peer/link/ConnectionLedger.h"
#include "peer/link/DeliveryCredit.h"
#include "peer/link/HttpStatus.h"
#include "peer/link/LinkServerConfig.h"
#include "peer/link/RequestRoute.h"
#include "protocol/InputEvent.h"

#include <QHash>
#include <QObject>
#include <QSslConfiguration>

#include <memory>
#include <optional>

class QSslSocket;

namespace quillfern::peer {

class EventStreamSession;
class Invitation;
class LinkSession;
class RequestReader;
class TcpAcceptor;

// Everything the link does on its own thread: accepting, TLS, reading
// requests, serving the web remote's files, holding invitations, refusing,
// and running the sessions, over a WebSocket or an event stream alike.
// Signals leave towards the GUI thread; the public functions are called on
// the link thread.
class LinkEngine : public QObject {
    Q_OBJECT

public:
    LinkEngine(const LinkLimits &limits, const QSslConfiguration &tls, QObject *parent = nullptr);

    // Listens on every address at `preferredPort`, or at any free port when
    // that one cannot be had. False with `error` set when no port can be.
    bool listen(quint16 preferredPort, QString *error);
    quint16 port() const;

    // What becomes of the phone of invitationOpened(); ignored once the
    // invitation has ended. Never `ask`.
    void answerInvitation(quint64 peerId, const Admission &admission);
    void broadcast(const QByteArray &message);
    void resumeDelivery(quint64 peerId);
    void closeSession(quint64 peerId, LinkCloseReason reason);

signals:
    void invitationOpened(const quillfern::peer::PeerId &peer, const quillfern::peer::PresentedSecrets &secrets);
    void invitationWithdrawn(quint64 peerId);
    void sessionStateChanged(const quillfern::peer::PeerId &peer, quillfern::peer::SessionState state);
    void eventDecoded(quint64 peerId, const quillfern::protocol::InputEvent &event,
                      const std::shared_ptr<quillfern::peer::DeliveryCredit> &credit);

private:
    void accept(qintptr descriptor);
    void readRequest(RequestReader *reader);
    void makeRoomFor(const QHostAddress &peer);
    void drop(const ConnectionLedger::Place &place);
    void readHead(RequestReader *reader, const QByteArray &head);
    void forgetReader(RequestReader *reader);
    void invite(QSslSocket *socket, const SessionInvitation &request, qsizetype headBytes);
    // Takes the invitation out of every book; nullptr when it has ended.
    Invitation *takeInvitation(quint64 peerId);
    void endInvitation(quint64 peerId, std::optional<HttpStatus> answer);
    void refuseForgotten(QSslSocket *socket, LinkTransport transport, qsizetype headBytes);
    void openSession(QSslSocket *socket, const PeerId &peer, LinkTransport transport, const QString &newCredential);
    LinkSession *makeSession(QSslSocket *socket, const PeerId &peer, LinkTransport transport);
    void answerProbe(QSslSocket *socket, const AttemptProbe &probe);
    // Reads the batch's body only once its token names a link that takes it.
    void receiveBatch(RequestReader *reader, const InputPost &post);
    void answerBatch(QSslSocket *socket, bool keepAlive, std::optional<HttpStatus> refusal);
    void refuse(QSslSocket *socket, HttpStatus status);
    void answerAndClose(QSslSocket *socket, const QByteArray &response);
    void cutAnswer(QSslSocket *socket);

    const LinkLimits m_limits;
    const QSslConfiguration m_tls;
    TcpAcceptor *m_acceptor;
    // Every connection not approved yet: handshakes, invitations, answers.
    ConnectionLedger m_ledger;
    QHash<quint64, Invitation *> m_invitations;
    QHash<quint64, LinkSession *> m_sessions;
    // The event-stream links by the token their batches carry.
    QHash<QByteArray, EventStreamSession *> m_streams;
    // The page's attempt behind each invitation and link that named one.
    QHash<quint64, QByteArray> m_attempts;
};

} // namespace quillfern::peer
