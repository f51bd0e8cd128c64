#pragma once

#include <QTcpServer>

#include <chrono>

namespace quillfern::peer {

// Hands out each accepted connection's descriptor as it arrives, so that
// the link decides about it before any TLS work is done. QTcpServer stops
// accepting for good after an accept fails (out of descriptors, say); this
// one tries again a little later.
class TcpAcceptor : public QTcpServer {
    Q_OBJECT

public:
    explicit TcpAcceptor(std::chrono::milliseconds retryDelay, QObject *parent = nullptr);

signals:
    void accepted(qintptr descriptor);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void retryLater();

    const std::chrono::milliseconds m_retryDelay;
    // Set from a failed accept until one succeeds, so that a long shortage
    // is reported once rather than at every retry.
    bool m_failing = false;
};

} // namespace quillfern::peer
