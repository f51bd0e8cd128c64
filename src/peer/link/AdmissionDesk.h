#pragma once

#include "peer/PeerId.h"
#include "peer/PhoneAdmission.h"
#include "peer/link/ConnectionLedger.h"
#include "peer/link/HttpStatus.h"
#include "peer/link/LinkServerConfig.h"
#include "peer/link/LinkTransport.h"
#include "peer/link/RequestRoute.h"

#include <QHash>
#include <QObject>
#include <QSslConfiguration>

#include <optional>

class QSslSocket;

namespace quillfern::peer {

class Invitation;
class RequestReader;
class SessionRegistry;
class TcpAcceptor;

// Everyone who has not been let in yet meets the link here, on its thread:
// it accepts connections, takes them through TLS and their request, serves
// the web remote's files, holds the invitations the user is asked about,
// refuses, and keeps all of it within the limits on the unapproved. A phone
// it admits goes on to `sessions`; the batches of an event-stream link
// arrive here as any request does and are handed to their link by token.
class AdmissionDesk : public QObject {
    Q_OBJECT

public:
    // `sessions` must outlive the desk.
    AdmissionDesk(const LinkLimits &limits, const QSslConfiguration &tls, SessionRegistry &sessions,
                  QObject *parent = nullptr);

    // Listens on every address at `preferredPort`, or at any free port when
    // that one cannot be had. False with `error` set when no port can be.
    bool listen(quint16 preferredPort, QString *error);
    quint16 port() const;

    // What becomes of the phone of invitationOpened(); ignored once the
    // invitation has ended. Never `ask`.
    void answerInvitation(quint64 peerId, const Admission &admission);
    // Keeps the invitation of `peerId` from expiring before its answer
    // comes, which only the phone leaving can then forestall; false when it
    // has ended already.
    bool holdInvitation(quint64 peerId);
    // Lets the wait of a held invitation run on, for the user to answer;
    // nothing happens once it has ended.
    void resumeInvitation(quint64 peerId);
    // The phones whose invitations wait for an answer.
    QList<quint64> openInvitations() const { return m_invitations.keys(); }

signals:
    void invitationOpened(const quillfern::peer::PeerId &peer, const quillfern::peer::PresentedSecrets &secrets);
    void invitationWithdrawn(quint64 peerId);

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
    void answerProbe(QSslSocket *socket, const AttemptProbe &probe);
    // Reads the batch's body only once its token names a link that takes it.
    void receiveBatch(RequestReader *reader, const InputPost &post);
    void answerBatch(QSslSocket *socket, bool keepAlive, std::optional<HttpStatus> refusal);
    void refuse(QSslSocket *socket, HttpStatus status);
    void answerAndClose(QSslSocket *socket, const QByteArray &response);
    void cutAnswer(QSslSocket *socket);

    const LinkLimits m_limits;
    const QSslConfiguration m_tls;
    SessionRegistry &m_sessions;
    TcpAcceptor *m_acceptor;
    // Every connection not approved yet: handshakes, invitations, answers.
    ConnectionLedger m_ledger;
    QHash<quint64, Invitation *> m_invitations;
    // The page's attempt behind each invitation that named one.
    QHash<quint64, QByteArray> m_attempts;
};

} // namespace quillfern::peer
