#include "peer/link/AdmissionDesk.h"

#include "peer/link/DescriptorLimit.h"
#include "peer/link/EventStreamFormat.h"
#include "peer/link/EventStreamSession.h"
#include "peer/link/Invitation.h"
#include "peer/link/LinkLog.h"
#include "peer/link/LocalNames.h"
#include "peer/link/PeerAddress.h"
#include "peer/link/RequestReader.h"
#include "peer/link/RequestRoute.h"
#include "peer/link/SessionRegistry.h"
#include "peer/link/SocketControl.h"
#include "peer/link/TcpAcceptor.h"
#include "peer/link/UpgradeAndClose.h"

#include <QSslSocket>
#include <QTimer>

#include <atomic>

namespace quillfern::peer {

namespace {

// Peer ids are unique across every link in the process, so the GUI never
// mistakes a new phone for an old one.
quint64 nextPeerId()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

// A few segments: enough to keep a reading peer's network busy, little
// enough that a peer that does not read cannot park an answer in the kernel.
constexpr int answerKernelBacklog = 4096;

} // namespace

AdmissionDesk::AdmissionDesk(const LinkLimits &limits, const QSslConfiguration &tls, SessionRegistry &sessions,
                             QObject *parent)
    : QObject(parent)
    , m_limits(limits)
    , m_tls(tls)
    , m_sessions(sessions)
    , m_acceptor(new TcpAcceptor(limits.acceptRetryDelay, this))
{
    connect(m_acceptor, &TcpAcceptor::accepted, this, &AdmissionDesk::accept);
    connect(&m_sessions, &SessionRegistry::batchAnswered, this, &AdmissionDesk::answerBatch);
}

bool AdmissionDesk::listen(quint16 preferredPort, QString *error)
{
    QString limitError;
    if (!raiseDescriptorLimit(&limitError))
        qCWarning(linkLog, "%s", qPrintable(limitError));
    if (m_acceptor->listen(QHostAddress::Any, preferredPort))
        return true;
    const QString preferredPortError = m_acceptor->errorString();
    if (preferredPort != 0 && m_acceptor->listen(QHostAddress::Any, 0))
        return true;
    *error = QStringLiteral("cannot listen on port %1 (%2) nor on any other port (%3)")
                 .arg(preferredPort)
                 .arg(preferredPortError, m_acceptor->errorString());
    return false;
}

quint16 AdmissionDesk::port() const
{
    return m_acceptor->serverPort();
}

void AdmissionDesk::answerInvitation(quint64 peerId, const Admission &admission)
{
    Invitation *invitation = takeInvitation(peerId);
    if (!invitation)
        return;
    PeerId peer = invitation->peer();
    const LinkTransport transport = invitation->transport();
    const qsizetype headBytes = invitation->headBytes();
    QSslSocket *socket = invitation->releaseSocket();
    invitation->deleteLater();
    const QByteArray attempt = m_attempts.take(peerId);
    switch (admission.verdict) {
    case Admission::Verdict::admit:
        if (!admission.trustedPhoneId.isEmpty()) {
            peer.trustedPhoneId = admission.trustedPhoneId;
            peer.displayName = admission.trustedName;
        }
        m_sessions.open(socket, peer, transport, admission.newCredential, attempt);
        break;
    case Admission::Verdict::refuseForgotten:
        refuseForgotten(socket, transport, headBytes);
        break;
    case Admission::Verdict::ask:
    case Admission::Verdict::decline:
        refuse(socket, HttpStatus::forbidden);
        break;
    }
}

void AdmissionDesk::accept(qintptr descriptor)
{
    auto *reader = new RequestReader(m_tls, m_limits, this);
    if (!reader->adopt(descriptor)) {
        delete reader;
        return;
    }
    readRequest(reader);
    reader->start();
}

// Until its request has been judged, and a batch's token checked, a
// connection holds one of the places kept for the unapproved.
void AdmissionDesk::readRequest(RequestReader *reader)
{
    makeRoomFor(reader->peerAddress());
    m_ledger.add(reader, reader->peerAddress(), ConnectionLedger::Stage::handshake);
    connect(reader, &RequestReader::headReceived, this,
            [this, reader](const QByteArray &head) { readHead(reader, head); });
    connect(reader, &RequestReader::failed, this, [this, reader] {
        forgetReader(reader);
        reader->deleteLater();
    });
}

// A fresh connection always gets its turn, and a flood from one address
// costs that address alone: it gives up its own oldest handshake, and when
// every place is taken the address that holds the most gives one up, so a
// phone joining from elsewhere is never the one to go.
void AdmissionDesk::makeRoomFor(const QHostAddress &peer)
{
    using Stage = ConnectionLedger::Stage;
    if (m_ledger.count(peer, Stage::handshake) >= m_limits.maxHandshakesPerAddress) {
        if (QObject *oldest = m_ledger.oldest(peer, Stage::handshake))
            drop({oldest, Stage::handshake});
    } else if (m_ledger.size() >= m_limits.maxUnapprovedConnections) {
        if (const auto place = m_ledger.heaviestAddressOldest())
            drop(*place);
    }
}

void AdmissionDesk::drop(const ConnectionLedger::Place &place)
{
    // Invitations are never dropped to make room; a place is a handshake or
    // an answer.
    if (place.stage == ConnectionLedger::Stage::answer) {
        cutAnswer(static_cast<QSslSocket *>(place.connection));
        return;
    }
    // The reader closes its socket as it goes.
    m_ledger.remove(place.connection);
    delete place.connection;
}

void AdmissionDesk::readHead(RequestReader *reader, const QByteArray &head)
{
    forgetReader(reader);
    // Read anew for every request, so that an address the machine has just
    // been given is recognised.
    const RequestRoute route = routeRequest(head, currentLocalNames());
    if (const auto *post = std::get_if<InputPost>(&route)) {
        receiveBatch(reader, *post);
        return;
    }
    QSslSocket *socket = reader->releaseSocket();
    reader->deleteLater();

    if (const auto *status = std::get_if<HttpStatus>(&route))
        refuse(socket, *status);
    else if (const auto *asset = std::get_if<WebAsset>(&route))
        answerAndClose(socket, webAssetResponse(*asset));
    else if (const auto *probe = std::get_if<AttemptProbe>(&route))
        answerProbe(socket, *probe);
    else if (socket->bytesAvailable() > head.size())
        refuse(socket, HttpStatus::badRequest);
    // 429 rather than 503: the server has room, this address is the one
    // asking again while the user has not answered its first request.
    else if (m_ledger.count(socket->peerAddress(), ConnectionLedger::Stage::invitation) > 0)
        refuse(socket, HttpStatus::tooManyRequests);
    else if (m_invitations.size() >= m_limits.maxWaitingInvitations)
        refuse(socket, HttpStatus::serviceUnavailable);
    else
        invite(socket, std::get<SessionInvitation>(route), head.size());
}

void AdmissionDesk::forgetReader(RequestReader *reader)
{
    m_ledger.remove(reader);
}

void AdmissionDesk::invite(QSslSocket *socket, const SessionInvitation &request, qsizetype headBytes)
{
    const QHostAddress address = socket->peerAddress();
    PeerId peer;
    peer.id = nextPeerId();
    peer.displayName = request.displayName;
    peer.address = peerAddressText(address);
    auto *invitation = new Invitation(socket, peer, request.transport, headBytes, m_limits.invitationTimeout, this);
    m_ledger.add(invitation, address, ConnectionLedger::Stage::invitation);
    const quint64 id = peer.id;
    connect(invitation, &Invitation::expired, this, [this, id] { endInvitation(id, HttpStatus::requestTimeout); });
    connect(invitation, &Invitation::abandoned, this, [this, id] { endInvitation(id, std::nullopt); });
    connect(invitation, &Invitation::spokeTooEarly, this, [this, id] { endInvitation(id, HttpStatus::badRequest); });
    m_invitations.insert(id, invitation);
    if (!request.attempt.isEmpty())
        m_attempts.insert(id, request.attempt);
    emit invitationOpened(peer, {request.pairingSecret, request.credential});
}

bool AdmissionDesk::holdInvitation(quint64 peerId)
{
    Invitation *invitation = m_invitations.value(peerId);
    if (!invitation)
        return false;
    invitation->hold();
    return true;
}

void AdmissionDesk::resumeInvitation(quint64 peerId)
{
    if (Invitation *invitation = m_invitations.value(peerId))
        invitation->resume();
}

Invitation *AdmissionDesk::takeInvitation(quint64 peerId)
{
    Invitation *invitation = m_invitations.take(peerId);
    m_ledger.remove(invitation);
    return invitation;
}

void AdmissionDesk::endInvitation(quint64 peerId, std::optional<HttpStatus> answer)
{
    Invitation *invitation = takeInvitation(peerId);
    if (!invitation)
        return;
    m_attempts.remove(peerId);
    emit invitationWithdrawn(peerId);
    QSslSocket *socket = invitation->releaseSocket();
    invitation->deleteLater();
    if (answer) {
        refuse(socket, *answer);
    } else {
        socket->abort();
        socket->deleteLater();
    }
}

void AdmissionDesk::refuseForgotten(QSslSocket *socket, LinkTransport transport, qsizetype headBytes)
{
    switch (transport) {
    case LinkTransport::webSocket:
        // The socket's buffer still holds the request, which says how to
        // answer the upgrade that is closed at once.
        answerAndClose(socket, upgradeAndClose(socket->peek(headBytes), notTrustedClosing()));
        break;
    case LinkTransport::eventStream:
        answerAndClose(socket, eventStreamHead() + closeEvent(notTrustedClosing()));
        break;
    }
}

void AdmissionDesk::answerProbe(QSslSocket *socket, const AttemptProbe &probe)
{
    const auto invited = m_attempts.values();
    if (invited.contains(probe.attempt) || m_sessions.cameFrom(probe.attempt))
        answerAndClose(socket, noContentResponse(false));
    else
        refuse(socket, HttpStatus::notFound);
}

void AdmissionDesk::receiveBatch(RequestReader *reader, const InputPost &post)
{
    EventStreamSession *stream = m_sessions.stream(post.token);
    const auto refusal = stream ? stream->beginBatch(post.contentLength) : HttpStatus::forbidden;
    if (refusal) {
        QSslSocket *socket = reader->releaseSocket();
        reader->deleteLater();
        refuse(socket, *refusal);
        return;
    }
    // The link may end while the body is on its way; it is looked up again
    // by its token rather than trusted to still be there.
    const QByteArray token = post.token;
    const bool keepAlive = post.keepAlive;
    connect(reader, &RequestReader::bodyReceived, this, [this, reader, token, keepAlive](const QByteArray &body) {
        QSslSocket *socket = reader->releaseSocket();
        reader->deleteLater();
        if (EventStreamSession *stream = m_sessions.stream(token))
            stream->takeBatch(socket, body, keepAlive);
        else
            refuse(socket, HttpStatus::forbidden);
    });
    connect(reader, &RequestReader::failed, this, [this, token] {
        if (EventStreamSession *stream = m_sessions.stream(token))
            stream->abandonBatch();
    });
    if (post.expectsContinue)
        reader->answerInterim(continueResponse());
    reader->readBody(post.contentLength);
}

void AdmissionDesk::answerBatch(QSslSocket *socket, bool keepAlive, std::optional<HttpStatus> refusal)
{
    if (refusal) {
        refuse(socket, *refusal);
        return;
    }
    if (!keepAlive) {
        answerAndClose(socket, noContentResponse(false));
        return;
    }
    // The phone's next batch usually comes on the same connection, which
    // saves it a TLS handshake for every batch.
    socket->write(noContentResponse(true));
    auto *reader = new RequestReader(m_tls, m_limits, this);
    reader->adopt(socket);
    readRequest(reader);
    reader->readNext();
}

void AdmissionDesk::refuse(QSslSocket *socket, HttpStatus status)
{
    answerAndClose(socket, refusalResponse(status));
}

void AdmissionDesk::answerAndClose(QSslSocket *socket, const QByteArray &response)
{
    socket->setParent(this);
    if (socket->state() != QAbstractSocket::ConnectedState) {
        socket->deleteLater();
        return;
    }
    m_ledger.add(socket, socket->peerAddress(), ConnectionLedger::Stage::answer);
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        m_ledger.remove(socket);
        socket->deleteLater();
    });
    // A peer that never reads its answer must not keep the socket open, nor
    // one that reads a page slowly enough to hold many sockets; the answer
    // stays where the deadline can reach it.
    limitKernelBacklog(*socket, answerKernelBacklog);
    QTimer::singleShot(m_limits.answerTimeout, socket, [this, socket] { cutAnswer(socket); });
    socket->write(response);
    socket->disconnectFromHost();
}

void AdmissionDesk::cutAnswer(QSslSocket *socket)
{
    m_ledger.remove(socket);
    resetConnection(*socket);
    socket->deleteLater();
}

} // namespace quillfern::peer
