#pragma once

#include "peer/PeerId.h"
#include "peer/PhoneAdmission.h"
#include "peer/link/AdmissionDesk.h"
#include "peer/link/DeliveryCredit.h"
#include "peer/link/LinkServerConfig.h"
#include "peer/link/SessionRegistry.h"
#include "protocol/InputEvent.h"

#include <QObject>
#include <QSslConfiguration>

#include <memory>

namespace quillfern::peer {

// The link's side of the thread it runs on, one object to move there: the
// admission desk that everyone who has not been let in meets, and the
// registry of the phones that were. Signals leave towards the GUI thread;
// the public functions are called on the link thread.
class LinkEngine : public QObject {
    Q_OBJECT

public:
    LinkEngine(const LinkLimits &limits, const QSslConfiguration &tls, QObject *parent = nullptr);

    bool listen(quint16 preferredPort, QString *error) { return m_desk.listen(preferredPort, error); }
    quint16 port() const { return m_desk.port(); }

    void answerInvitation(quint64 peerId, const Admission &admission) { m_desk.answerInvitation(peerId, admission); }
    bool holdInvitation(quint64 peerId) { return m_desk.holdInvitation(peerId); }
    void resumeInvitation(quint64 peerId) { m_desk.resumeInvitation(peerId); }
    QList<quint64> openInvitations() const { return m_desk.openInvitations(); }
    void broadcast(const QByteArray &message) { m_sessions.broadcast(message); }
    void sendTo(quint64 peerId, const QByteArray &message) { m_sessions.sendTo(peerId, message); }
    void resumeDelivery(quint64 peerId) { m_sessions.resumeDelivery(peerId); }
    void closeSession(quint64 peerId, LinkCloseReason reason) { m_sessions.close(peerId, reason); }

signals:
    void invitationOpened(const quillfern::peer::PeerId &peer, const quillfern::peer::PresentedSecrets &secrets);
    void invitationWithdrawn(quint64 peerId);
    void sessionStateChanged(const quillfern::peer::PeerId &peer, quillfern::peer::SessionState state);
    void eventDecoded(quint64 peerId, const quillfern::protocol::InputEvent &event,
                      const std::shared_ptr<quillfern::peer::DeliveryCredit> &credit);

private:
    // Made first: the desk hands the phones it admits to it.
    SessionRegistry m_sessions;
    AdmissionDesk m_desk;
};

} // namespace quillfern::peer
