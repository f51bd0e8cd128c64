#pragma once

#include "peer/link/LinkServerConfig.h"

#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>

class QSslSocket;

namespace quillfern::peer {

// Takes a freshly accepted connection through the TLS handshake, or a kept
// connection on to its next request, and waits, without consuming anything,
// until its request head has fully arrived. The bytes stay in the socket so
// that the WebSocket upgrade can read them later. When asked, it goes on to
// read a body of known length. Reads only when data arrives; the one timer
// is the deadline, for the head and the body together.
class RequestReader : public QObject {
    Q_OBJECT

public:
    RequestReader(const QSslConfiguration &tls, const LinkLimits &limits, QObject *parent = nullptr);

    // Adopts the accepted descriptor. False (and the descriptor closed) when
    // the socket cannot take it.
    bool adopt(qintptr descriptor);
    // Where the adopted connection comes from.
    QHostAddress peerAddress() const;
    // Starts the handshake once the peer has sent something; failed() may
    // follow at once.
    void start();
    // Adopts a connection whose earlier request has been answered.
    void adopt(QSslSocket *socket);
    // Waits for the next request on the adopted connection; failed() may
    // follow at once.
    void readNext();

    // Once the head has been received: takes it out of the socket and reads
    // a body of exactly `length` bytes, which bodyReceived() hands on.
    void readBody(qint64 length);
    // Sends an answer that comes before the final one, such as "100
    // Continue".
    void answerInterim(const QByteArray &answer);

    // The socket, for the one that acts on the request; the reader keeps no
    // hold on it.
    QSslSocket *releaseSocket();

signals:
    // The head, up to and including its empty line.
    void headReceived(const QByteArray &head);
    void bodyReceived(const QByteArray &body);
    // The handshake failed, the peer left, the deadline passed or the head
    // grew too large. Nothing was answered; the reader is done.
    void failed();

private:
    void watch();
    void checkForHead();
    void checkForBody();
    void resumeDecryption();
    void fail();

    QSslSocket *m_socket = nullptr;
    QTimer m_deadline;
    const QSslConfiguration m_tls;
    const int m_maxHeadBytes;
    qsizetype m_headBytes = 0;
    qint64 m_bodyBytes = -1;
    bool m_done = false;
};

} // namespace quillfern::peer
