#include "peer/link/EventStreamSession.h"

#include "peer/link/EventStreamFormat.h"
#include "peer/link/InputBatch.h"

#include <QSslSocket>
#include <QWebSocketProtocol>

namespace quillfern::peer {

EventStreamSession::EventStreamSession(QSslSocket *socket, PeerId peer, QByteArray token, const LinkLimits &limits,
                                       QObject *parent)
    : LinkSession(socket, std::move(peer), limits, parent)
    , m_token(std::move(token))
{
}

void EventStreamSession::start()
{
    // A browser sends nothing more on a stream it reads; whatever comes, the
    // request head included, is thrown away so that it cannot pile up.
    m_socket->readAll();
    connect(m_socket, &QSslSocket::readyRead, this, [this] { m_socket->readAll(); });
    m_socket->write(eventStreamHead() + linkEvent(m_token));
    beginKeepingAlive();
    emit opened();
}

void EventStreamSession::send(const QString &message)
{
    if (isClosing() || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(eventStreamEvent({}, message.toUtf8()));
    cutOffIfNotReading();
}

std::optional<HttpStatus> EventStreamSession::beginBatch(qint64 contentLength)
{
    if (isClosing() || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return HttpStatus::forbidden;
    // The page waits for each answer before it sends again; two at once
    // would leave their order to chance.
    if (m_batchUnderway)
        return HttpStatus::tooManyRequests;
    noteHeard();
    if (contentLength > m_limits.maxBatchBytes) {
        closeAsTooBig();
        return HttpStatus::contentTooLarge;
    }
    m_batchUnderway = true;
    return std::nullopt;
}

void EventStreamSession::abandonBatch()
{
    m_batchUnderway = false;
}

void EventStreamSession::takeBatch(QSslSocket *connection, const QByteArray &body, bool keepAlive)
{
    connection->setParent(this);
    m_batchConnection = connection;
    m_batchKeepAlive = keepAlive;
    noteHeard();
    const auto messages = splitInputBatch(body, m_limits.maxMessageBytes);
    if (!messages) {
        answerBatch(HttpStatus::contentTooLarge);
        closeAsTooBig();
        return;
    }
    for (const QByteArrayView message : *messages)
        deliverMessage(message);
    if (isClosing())
        answerBatch(HttpStatus::forbidden);
    else if (!isHoldingBack())
        answerBatch(std::nullopt);
}

void EventStreamSession::ping()
{
    m_socket->write(pingComment());
}

void EventStreamSession::caughtUp()
{
    if (m_batchConnection)
        answerBatch(std::nullopt);
}

void EventStreamSession::closeConnection(const WebSocketClosing &closing)
{
    // What the batch underway still held back is not delivered.
    if (m_batchConnection)
        answerBatch(HttpStatus::forbidden);
    m_socket->write(closeEvent(closing));
    // Leaves once what is written has gone; a phone that does not read it
    // is dropped after its time.
    m_socket->disconnectFromHost();
    abortAfterClosingTime();
}

void EventStreamSession::answerBatch(std::optional<HttpStatus> refusal)
{
    QSslSocket *connection = m_batchConnection;
    m_batchConnection = nullptr;
    m_batchUnderway = false;
    if (!connection)
        return;
    connection->setParent(nullptr);
    emit batchAnswered(connection, m_batchKeepAlive, refusal);
}

void EventStreamSession::closeAsTooBig()
{
    close({QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("message too big")});
}

} // namespace quillfern::peer
