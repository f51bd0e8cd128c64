#pragma once

#include "peer/PeerId.h"
#include "peer/link/CloseFrame.h"
#include "peer/link/DeliveryCredit.h"
#include "peer/link/HttpStatus.h"
#include "peer/link/LinkServerConfig.h"
#include "peer/link/LinkTransport.h"
#include "protocol/InputEvent.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QSslSocket;

namespace quillfern::peer {

class EventStreamSession;
class LinkSession;

// The approved phones' links, on the link thread: it opens each one over
// the transport its phone asked for, tells of its states and its events,
// sends to it and closes it, and forgets it once it has ended. An
// event-stream link is found again by the token its batches carry.
class SessionRegistry : public QObject {
    Q_OBJECT

public:
    explicit SessionRegistry(const LinkLimits &limits, QObject *parent = nullptr);

    // Opens the link of an admitted phone on `socket`; `newCredential`, when
    // there is one, is said to this phone first. `attempt` is what its page
    // named, if anything.
    void open(QSslSocket *socket, const PeerId &peer, LinkTransport transport, const QString &newCredential,
              const QByteArray &attempt);
    void broadcast(const QByteArray &message);
    void sendTo(quint64 peerId, const QByteArray &message);
    void resumeDelivery(quint64 peerId);
    void close(quint64 peerId, LinkCloseReason reason);

    // The event-stream link whose batches carry `token`, if it is open.
    EventStreamSession *stream(const QByteArray &token) const;
    // Whether an open link came from the page's attempt `attempt`.
    bool cameFrom(const QByteArray &attempt) const;

signals:
    void sessionStateChanged(const quillfern::peer::PeerId &peer, quillfern::peer::SessionState state);
    void eventDecoded(quint64 peerId, const quillfern::protocol::InputEvent &event,
                      const std::shared_ptr<quillfern::peer::DeliveryCredit> &credit);
    // A batch of an event-stream link is done with; the connection it came
    // on is the receiver's to answer.
    void batchAnswered(QSslSocket *connection, bool keepAlive, std::optional<quillfern::peer::HttpStatus> refusal);

private:
    LinkSession *makeSession(QSslSocket *socket, const PeerId &peer, LinkTransport transport);

    const LinkLimits m_limits;
    QHash<quint64, LinkSession *> m_sessions;
    QHash<QByteArray, EventStreamSession *> m_streams;
    QHash<quint64, QByteArray> m_attempts;
    // Links that have ended here while the GUI thread, which has not heard
    // yet, may still be handed events they decoded: closing one drops those.
    // An entry lapses once the last of them has been handled.
    QHash<quint64, std::weak_ptr<DeliveryCredit>> m_endedCredits;
};

// What a phone whose credential this desktop no longer honours is told, in
// a close frame or a close event: the one answer a browser's page can read.
const WebSocketClosing &notTrustedClosing();

} // namespace quillfern::peer
