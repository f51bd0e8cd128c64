#pragma once

#include "peer/link/LinkSession.h"
#include "peer/link/ReadGate.h"

#include <QByteArrayView>

#include <optional>

class QWebSocket;
class QWebSocketServer;

namespace quillfern::peer {

// A link carried by a WebSocket: completes the upgrade from the request
// that waited in the socket and decodes the phone's messages, reading no
// more while the GUI thread is behind.
class WebSocketSession : public LinkSession {
    Q_OBJECT

public:
    WebSocketSession(QSslSocket *socket, PeerId peer, const LinkLimits &limits, QObject *parent = nullptr);
    ~WebSocketSession() override;

    // Answers 101.
    void start() override;
    void send(const QString &message) override;

private:
    void ping() override;
    void caughtUp() override;
    void closeConnection(const WebSocketClosing &closing) override;

    void adoptWebSocket();
    void handleMessage(QByteArrayView message);
    void noteActivity();

    QWebSocketServer *m_upgrader = nullptr;
    QWebSocket *m_webSocket = nullptr;
    std::optional<ReadGate> m_readGate;
};

} // namespace quillfern::peer
