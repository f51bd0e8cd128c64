#include "peer/link/PeerSession.h"

#include "peer/link/SocketControl.h"

#include <QSslSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace quillfern::peer {

namespace {

// How long a phone has to answer the close frame before its connection is
// dropped anyway.
constexpr std::chrono::milliseconds closeAnswerTime{2000};

// A server's close frame: unmasked, code and reason in one frame whose
// reason is short enough for the one-byte length.
} // namespace

PeerSession::PeerSession(QSslSocket *socket, PeerId peer, const LinkLimits &limits, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_peer(std::move(peer))
    , m_limits(limits)
    , m_credit(std::make_shared<DeliveryCredit>(limits.maxEventsInFlight))
{
    socket->setParent(this);
    m_pingTimer.setInterval(limits.pingInterval);
    m_silenceTimer.setSingleShot(true);
    connect(&m_pingTimer, &QTimer::timeout, this, [this] {
        m_webSocket->ping();
        cutOffIfNotReading();
    });
    connect(&m_silenceTimer, &QTimer::timeout, this, &PeerSession::checkSilence);
}

PeerSession::~PeerSession()
{
    // QWebSocket says goodbye through the socket, so it must go first.
    delete m_webSocket;
}

void PeerSession::start()
{
    // A QWebSocketServer of its own completes exactly this connection's
    // upgrade from the request that is still in the socket; TLS is already
    // done, so it runs in plain mode over the encrypted socket.
    m_upgrader = new QWebSocketServer(QStringLiteral("Quillfern"), QWebSocketServer::NonSecureMode, this);
    connect(m_upgrader, &QWebSocketServer::newConnection, this, &PeerSession::adoptWebSocket);
    connect(m_upgrader, &QWebSocketServer::serverError, m_socket, &QSslSocket::abort);
    // Queued, so that data Qt has queued for reading is decoded before the end.
    connect(m_socket, &QSslSocket::disconnected, this, &PeerSession::handleDisconnect, Qt::QueuedConnection);
    // QWebSocket hands on a frame only once all of it is in the buffer; a
    // frame header takes at most 14 bytes.
    m_socket->setReadBufferSize(m_limits.maxMessageBytes + 14);
    m_upgrader->handleConnection(m_socket);
}

void PeerSession::send(const QString &message)
{
    if (!m_webSocket || m_disconnected || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_webSocket->sendTextMessage(message);
    cutOffIfNotReading();
}

void PeerSession::resumeDelivery()
{
    if (m_finished)
        return;
    while (!m_backlog.empty()) {
        if (!m_credit->tryAcquire())
            return;
        emit eventDecoded(m_backlog.front());
        m_backlog.pop_front();
    }
    if (m_disconnected) {
        finish();
        return;
    }
    m_sinceHeard.restart();
    m_readGate->open();
    // The socket's own disconnected signal went unheard while the gate was
    // closed.
    if ((!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) && !m_disconnected)
        handleDisconnect();
}

void PeerSession::close(const WebSocketClosing &closing)
{
    if (m_finished || m_closing)
        return;
    m_closing = true;
    m_backlog.clear();
    m_pingTimer.stop();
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
    QTimer::singleShot(closeAnswerTime, this, [this] {
        if (m_socket)
            m_socket->abort();
    });
}

void PeerSession::adoptWebSocket()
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
    connect(m_socket, &QSslSocket::readyRead, this, &PeerSession::noteActivity);
    // QWebSocket answers every ping by itself as it reads; queued, the check
    // runs after it has.
    connect(m_socket, &QSslSocket::readyRead, this, &PeerSession::cutOffIfNotReading, Qt::QueuedConnection);
    m_sinceHeard.start();
    m_silenceTimer.start(m_limits.silenceTimeout);
    m_pingTimer.start();
    emit opened();
}

void PeerSession::handleMessage(QByteArrayView message)
{
    if (m_closing)
        return;
    const auto event = protocol::readInputEvent(message);
    if (!event)
        return;
    if (m_backlog.empty() && m_credit->tryAcquire()) {
        emit eventDecoded(*event);
        return;
    }
    m_backlog.push_back(*event);
    m_readGate->close();
}

void PeerSession::noteActivity()
{
    m_sinceHeard.restart();
    // QWebSocket takes only whole frames. When the socket's bounded buffer
    // filled up and what is left is part of a frame, QSslSocket would not
    // decrypt the rest until something else made it transmit: a flush does.
    if (m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(m_socket, &QSslSocket::flush, Qt::QueuedConnection);
}

void PeerSession::cutOffIfNotReading()
{
    // Qt keeps whatever the kernel will not take, without limit: replies to
    // a phone that never reads, or pongs to one that floods pings and never
    // reads, would pile up here.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState
        || m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() <= m_limits.maxUnsentBytes)
        return;
    m_pingTimer.stop();
    resetConnection(*m_socket);
}

void PeerSession::checkSilence()
{
    // While reading is held back the phone's bytes wait unread; that is not
    // silence.
    if (m_readGate->isClosed())
        m_sinceHeard.restart();
    const std::chrono::milliseconds heard(m_sinceHeard.elapsed());
    if (heard < m_limits.silenceTimeout) {
        m_silenceTimer.start(m_limits.silenceTimeout - heard);
        return;
    }
    // A phone that answers nothing would not read a close frame either.
    m_pingTimer.stop();
    m_socket->abort();
}

void PeerSession::handleDisconnect()
{
    m_disconnected = true;
    m_pingTimer.stop();
    m_silenceTimer.stop();
    // The phone's last events still happened: they go out, at the pace the
    // GUI thread sets, before the session is reported closed.
    if (m_backlog.empty())
        finish();
}

void PeerSession::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    emit closed();
}

} // namespace quillfern::peer
