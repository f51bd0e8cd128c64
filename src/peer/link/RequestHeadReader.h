#pragma once

#include "peer/link/LinkServerConfig.h"

#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QTimer>

class QSslSocket;

namespace quillfern::peer {

// Takes a freshly accepted connection through the TLS handshake and waits,
// without consuming anything, until its request head has fully arrived.
// The bytes stay in the socket so that the WebSocket upgrade can read them
// later. Reads only when data arrives; the one timer is the deadline.
class RequestHeadReader : public QObject {
    Q_OBJECT

public:
    RequestHeadReader(const QSslConfiguration &tls, const LinkLimits &limits, QObject *parent = nullptr);

    // Adopts the accepted descriptor. False (and the descriptor closed) when
    // the socket cannot take it.
    bool adopt(qintptr descriptor);
    // Where the adopted connection comes from.
    QHostAddress peerAddress() const;
    // Starts the handshake; failed() may follow at once.
    void start();

    // The socket, for the one that acts on the request head; the reader
    // keeps no hold on it.
    QSslSocket *releaseSocket();

signals:
    // The head, up to and including its empty line.
    void headReceived(const QByteArray &head);
    // The handshake failed, the peer left, the deadline passed or the head
    // grew too large. Nothing was answered; the reader is done.
    void failed();

private:
    void checkForHead();
    void fail();

    QSslSocket *m_socket;
    QTimer m_deadline;
    const QSslConfiguration m_tls;
    const int m_maxHeadBytes;
    bool m_done = false;
};

} // namespace quillfern::peer
