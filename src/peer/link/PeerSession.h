#pragma once

#include "peer/PeerId.h"
#include "peer/link/CloseFrame.h"
#include "peer/link/DeliveryCredit.h"
#include "peer/link/LinkServerConfig.h"
#include "peer/link/ReadGate.h"
#include "protocol/InputEvent.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebSocketProtocol>

#include <deque>
#include <memory>
#include <optional>

class QSslSocket;
class QWebSocket;
class QWebSocketServer;

namespace quillfern::peer {

// One approved phone: completes the WebSocket upgrade from the request that
// waited in the socket, decodes its messages, keeps it alive with pings and
// closes it when it falls silent.
class PeerSession : public QObject {
    Q_OBJECT

public:
    // Takes `socket`, whose buffer holds the request head and nothing else.
    PeerSession(QSslSocket *socket, PeerId peer, const LinkLimits &limits, QObject *parent = nullptr);
    ~PeerSession() override;

    const PeerId &peer() const { return m_peer; }
    const std::shared_ptr<DeliveryCredit> &credit() const { return m_credit; }

    // Answers 101 and starts the session; opened() or closed() follows.
    void start();
    // Fire-and-forget; dropped unless the session is open. A phone that
    // leaves more than maxUnsentBytes unread is disconnected.
    void send(const QString &message);
    // The GUI thread handled enough events to take more.
    void resumeDelivery();
    // Ends the session from this side, telling the phone why; nothing it
    // sends from now on, nor anything still held back, is delivered.
    // closed() follows once the phone has answered, or has had its time to.
    void close(const WebSocketClosing &closing);

signals:
    void opened();
    void eventDecoded(const quillfern::protocol::InputEvent &event);
    // Emitted once, whatever ended the session, after every event decoded
    // before the end has been emitted.
    void closed();

private:
    void adoptWebSocket();
    void handleMessage(QByteArrayView message);
    void noteActivity();
    // Ends the session of a phone that leaves more than maxUnsentBytes
    // unread.
    void cutOffIfNotReading();
    void checkSilence();
    void handleDisconnect();
    void finish();

    QPointer<QSslSocket> m_socket;
    const PeerId m_peer;
    const LinkLimits m_limits;
    const std::shared_ptr<DeliveryCredit> m_credit;
    QWebSocketServer *m_upgrader = nullptr;
    QWebSocket *m_webSocket = nullptr;
    std::optional<ReadGate> m_readGate;
    // Events decoded while the GUI thread had no room for them; bounded by
    // what the socket's read buffer held when reading stopped.
    std::deque<protocol::InputEvent> m_backlog;
    QTimer m_pingTimer;
    QTimer m_silenceTimer;
    QElapsedTimer m_sinceHeard;
    bool m_disconnected = false;
    bool m_closing = false;
    bool m_finished = false;
};

} // namespace quillfern::peer
