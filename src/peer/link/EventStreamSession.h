#pragma once

#include "peer/link/HttpStatus.h"
#include "peer/link/LinkSession.h"

#include <QByteArray>
#include <QPointer>

#include <optional>

namespace quillfern::peer {

// A link carried over plain HTTPS for browsers that refuse a WebSocket to
// this server: what the desktop says goes out as an event stream on the
// connection the phone was admitted on, and the phone's events come in
// batches it POSTs with the link's token, one batch at a time. A batch is
// answered once every event of it has been handed on, so a phone whose
// desktop is behind waits with its next one.
class EventStreamSession : public LinkSession {
    Q_OBJECT

public:
    EventStreamSession(QSslSocket *socket, PeerId peer, QByteArray token, const LinkLimits &limits,
                       QObject *parent = nullptr);

    const QByteArray &token() const { return m_token; }

    // Answers 200 and sends the token first.
    void start() override;
    void send(const QString &message) override;

    // A batch of `contentLength` bytes is announced. nullopt lets its body be
    // read; otherwise what to answer instead: the link is ending, a batch is
    // already underway, or this one is too large, which also ends the link
    // as a WebSocket message that large would.
    std::optional<HttpStatus> beginBatch(qint64 contentLength);
    // The announced batch's body never came.
    void abandonBatch();
    // Takes the connection the batch came on and hands its events on;
    // batchAnswered() says when and how to answer it.
    void takeBatch(QSslSocket *connection, const QByteArray &body, bool keepAlive);

signals:
    // The batch on `connection` is done with: every event handed on when
    // `refusal` is nullopt. The connection is the receiver's now.
    void batchAnswered(QSslSocket *connection, bool keepAlive, std::optional<HttpStatus> refusal);

private:
    void ping() override;
    void caughtUp() override;
    void closeConnection(const WebSocketClosing &closing) override;

    void answerBatch(std::optional<HttpStatus> refusal);
    void closeAsTooBig();

    const QByteArray m_token;
    bool m_batchUnderway = false;
    // The connection of the batch whose events are still held back.
    QPointer<QSslSocket> m_batchConnection;
    bool m_batchKeepAlive = false;
};

} // namespace quillfern::peer
