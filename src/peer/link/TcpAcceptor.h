#pragma once

#include <QTcpServer>

#include <chrono>

class QSocketNotifier;

namespace quillfern::peer {

// Hands out each accepted connection's descriptor as it arrives, so that
// the link decides about it before any TLS work is done. Out of descriptors,
// it pauses and tries again a little later. QTcpServer's own accepting is
// not used for that: it stops for good after an accept fails, or, once the
// listening socket has seen a passing error, takes the shortage for one too
// and tries again at once, keeping a processor busy until descriptors free
// up.
class TcpAcceptor : public QTcpServer {
    Q_OBJECT

public:
    explicit TcpAcceptor(std::chrono::milliseconds retryDelay, QObject *parent = nullptr);

    // Listens as QTcpServer does, and takes over accepting.
    bool listen(const QHostAddress &address, quint16 port);

signals:
    void accepted(qintptr descriptor);

private:
    void acceptWaiting();
    void pauseAfter(int error);

    const std::chrono::milliseconds m_retryDelay;
    QSocketNotifier *m_notifier = nullptr;
    // Set from a failed accept until one succeeds, so that a long shortage
    // is reported once rather than at every retry.
    bool m_failing = false;
};

} // namespace quillfern::peer
