#include "peer/link/LinkServer.h"

#include "peer/link/LinkEngine.h"
#include "peer/link/ServerIdentity.h"

#include <QPointer>
#include <QSslConfiguration>

namespace quillfern::peer {

LinkServer::LinkServer(LinkServerConfig config, PhoneAdmission &admission, InvitationPrompt &prompt, QObject *parent)
    : PeerLink(parent)
    , m_config(std::move(config))
    , m_admission(admission)
    , m_prompt(prompt)
{
    m_thread.setObjectName(QStringLiteral("quillfern-link"));
}

LinkServer::~LinkServer()
{
    if (m_engine) {
        QList<quint64> openInvitations;
        // Destroyed on its own thread, which closes every socket there; what
        // it says of its invitations then goes nowhere, so they are asked first.
        QMetaObject::invokeMethod(
            m_engine,
            [engine = m_engine, &openInvitations] {
                openInvitations = engine->openInvitations();
                delete engine;
            },
            Qt::BlockingQueuedConnection);
        m_engine = nullptr;
        for (const quint64 peerId : std::as_const(openInvitations))
            m_prompt.withdraw(peerId);
    }
    m_thread.quit();
    m_thread.wait();
}

bool LinkServer::start(QString *error)
{
    if (m_engine) {
        *error = QStringLiteral("the link is already started");
        return false;
    }
    const auto identity = loadOrCreateServerIdentity(m_config.identityPath, error);
    if (!identity)
        return false;

    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(identity->certificate);
    tls.setPrivateKey(identity->privateKey);
    tls.setProtocol(QSsl::TlsV1_2OrLater);
    // Phones prove nothing with certificates; the user's approval is what
    // lets them in.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);

    auto *engine = new LinkEngine(m_config.limits, tls);
    engine->moveToThread(&m_thread);
    connect(engine, &LinkEngine::invitationOpened, this, &LinkServer::openInvitation, Qt::QueuedConnection);
    connect(engine, &LinkEngine::invitationWithdrawn, this, &LinkServer::withdrawInvitation, Qt::QueuedConnection);
    connect(engine, &LinkEngine::sessionStateChanged, this, &LinkServer::noteStateChange, Qt::QueuedConnection);
    connect(engine, &LinkEngine::eventDecoded, this, &LinkServer::deliverEvent, Qt::QueuedConnection);
    m_thread.start();
    m_engine = engine;

    bool listening = false;
    quint16 port = 0;
    QMetaObject::invokeMethod(
        engine,
        [&] {
            listening = engine->listen(m_config.preferredPort, error);
            port = engine->port();
        },
        Qt::BlockingQueuedConnection);
    if (!listening)
        return false;
    m_port = port;
    m_fingerprint = peer::certificateFingerprint(identity->certificate);
    return true;
}

void LinkServer::send(const QByteArray &message)
{
    if (!m_engine)
        return;
    QMetaObject::invokeMethod(
        m_engine, [engine = m_engine, message] { engine->broadcast(message); }, Qt::QueuedConnection);
}

void LinkServer::sendTo(quint64 peerId, const QByteArray &message)
{
    if (!m_engine)
        return;
    QMetaObject::invokeMethod(
        m_engine, [engine = m_engine, peerId, message] { engine->sendTo(peerId, message); }, Qt::QueuedConnection);
}

void LinkServer::closeLink(quint64 peerId, LinkCloseReason reason)
{
    if (!m_engine)
        return;
    QMetaObject::invokeMethod(
        m_engine, [engine = m_engine, peerId, reason] { engine->closeSession(peerId, reason); },
        Qt::BlockingQueuedConnection);
}

void LinkServer::openInvitation(const PeerId &peer, const PresentedSecrets &secrets)
{
    // Judging may spend the pairing code on the phone and remember it, which
    // a phone whose wait has ended would never hear of: the code would be
    // gone and the phone listed as trusted for nothing. Its withdrawal is on
    // its way.
    if (!holdInvitation(peer.id))
        return;
    const Admission admission = m_admission.judge(peer, secrets);
    if (admission.verdict != Admission::Verdict::ask) {
        answerInvitation(peer.id, admission);
        return;
    }
    resumeInvitation(peer.id);
    m_prompt.ask(peer, [self = QPointer(this), peer](PromptAnswer answer) {
        if (self)
            self->answerPrompt(peer, answer);
    });
}

void LinkServer::answerPrompt(const PeerId &peer, PromptAnswer answer)
{
    if (!m_engine)
        return;
    // An answer to an invitation that has ended is ignored by the link.
    switch (answer) {
    case PromptAnswer::decline:
        answerInvitation(peer.id, {Admission::Verdict::decline, {}, {}, {}});
        break;
    case PromptAnswer::allowOnce:
        answerInvitation(peer.id, {Admission::Verdict::admit, {}, {}, {}});
        break;
    case PromptAnswer::allowAlways:
        // A phone whose wait has ended never receives its credential: were it
        // remembered, it would be listed as trusted and could never come in.
        if (holdInvitation(peer.id))
            answerInvitation(peer.id, m_admission.remember(peer));
        break;
    }
}

void LinkServer::answerInvitation(quint64 peerId, const Admission &admission)
{
    QMetaObject::invokeMethod(
        m_engine, [engine = m_engine, peerId, admission] { engine->answerInvitation(peerId, admission); },
        Qt::QueuedConnection);
}

bool LinkServer::holdInvitation(quint64 peerId)
{
    bool held = false;
    QMetaObject::invokeMethod(
        m_engine, [engine = m_engine, peerId, &held] { held = engine->holdInvitation(peerId); },
        Qt::BlockingQueuedConnection);
    return held;
}

void LinkServer::resumeInvitation(quint64 peerId)
{
    QMetaObject::invokeMethod(
        m_engine, [engine = m_engine, peerId] { engine->resumeInvitation(peerId); }, Qt::QueuedConnection);
}

void LinkServer::withdrawInvitation(quint64 peerId)
{
    m_prompt.withdraw(peerId);
}

void LinkServer::deliverEvent(quint64 peerId, const protocol::InputEvent &event,
                              const std::shared_ptr<DeliveryCredit> &credit)
{
    // Handlers connected directly have run by the time emit returns, so the
    // event counts as handled here.
    if (!credit->isCancelled())
        emit eventReceived(event, peerId);
    if (credit->release()) {
        QMetaObject::invokeMethod(
            m_engine, [engine = m_engine, peerId] { engine->resumeDelivery(peerId); }, Qt::QueuedConnection);
    }
}

void LinkServer::noteStateChange(const PeerId &peer, SessionState state)
{
    emit sessionStateChanged(peer, state);
}

} // namespace quillfern::peer
