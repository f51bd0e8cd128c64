#include "peer/link/WebSocketSession.h"

#include <QSslSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace quillfern::peer {

WebSocketSession::WebSocketSession(QSslSocket *socket, PeerId peer, const LinkLimits &limits, QObject *parent)
    : LinkSession(socket, std::move(peer), limits, parent)
{
}

WebSocketSession::~WebSocketSession()
{
    // QWebSocket says goodbye through the socket, so it must go first.
    delete m_webSocket;
}

void WebSocketSession::start()
{
    // A QWebSocketServer of its own completes exactly this connection's
    // upgrade from the request that is still in the socket; TLS is already
    // done, so it runs in plain mode over the encrypted socket.
    m_upgrader = new QWebSocketServer(QStringLiteral("Quillfern"), QWebSocketServer::NonSecureMode, this);
    connect(m_upgrader, &QWebSocketServer::newConnection, this, &WebSocketSession::adoptWebSocket);
    connect(m_upgrader, &QWebSocketServer::serverError, m_socket, &QSslSocket::abort);
    // QWebSocket hands on a frame only once all of it is in the buffer; a
    // frame header takes at most 14 bytes.
    m_socket->setReadBufferSize(m_limits.maxMessageBytes + 14);
    m_upgrader->handleConnection(m_socket);
}

void WebSocketSession::send(const QString &message)
{
    if (!m_webSocket || isClosing() || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_webSocket->sendTextMessage(message);
    cutOffIfNotReading();
}

void WebSocketSession::ping()
{
    m_webSocket->ping();
}

void WebSocketSession::caughtUp()
{
    m_readGate->open();
    // The socket's own disconnected signal went unheard while the gate was
    // closed.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        endOfConnection();
}

void WebSocketSession::closeConnection(const WebSocketClosing &closing)
{
    if (!m_webSocket) {
        m_socket->abort();
        return;
    }
    // QWebSocket::close would shut the socket at once, and the phone's
    // messages still on their way would then reset the connection before
    // the phone reads why. The frame goes out alone instead, and the
    // socket stays open, its messages dropped, until the phone's answering
    // close frame lets QWebSocket end it.
    m_socket->write(closeFrame(closing));
    // The gate must not hide the phone's answer, nor the end of the socket.
    m_readGate->open();
    abortAfterClosingTime();
}

void WebSocketSession::adoptWebSocket()
{
    m_webSocket = m_upgrader->nextPendingConnection();
    m_upgrader->deleteLater();
    m_upgrader = nullptr;
    if (!m_webSocket) {
        m_socket->abort();
        return;
    }
    m_webSocket->setParent(this);
    m_webSocket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(m_limits.maxMessageBytes));
    m_webSocket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(m_limits.maxMessageBytes));
    m_readGate.emplace(*m_socket);
    connect(m_webSocket, &QWebSocket::textMessageReceived, this,
            [this](const QString &message) { handleMessage(message.toUtf8()); });
    connect(m_webSocket, &QWebSocket::binaryMessageReceived, this,
            [this](const QByteArray &message) { handleMessage(message); });
    // Any bytes at all, pongs and the phone's own pings included, prove the
    // phone is there.
    connect(m_socket, &QSslSocket::readyRead, this, &WebSocketSession::noteActivity);
    // QWebSocket answers every ping by itself as it reads; queued, the check
    // runs after it has.
    connect(m_socket, &QSslSocket::readyRead, this, &WebSocketSession::cutOffIfNotReading, Qt::QueuedConnection);
    beginKeepingAlive();
    emit opened();
}

void WebSocketSession::handleMessage(QByteArrayView message)
{
    if (isClosing())
        return;
    if (deliverMessage(message))
        m_readGate->close();
}

void WebSocketSession::noteActivity()
{
    noteHeard();
    // QWebSocket takes only whole frames. When the socket's bounded buffer
    // filled up and what is left is part of a frame, QSslSocket would not
    // decrypt the rest until something else made it transmit: a flush does.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(m_socket, &QSslSocket::flush, Qt::QueuedConnection);
}

} // namespace quillfern::peer
