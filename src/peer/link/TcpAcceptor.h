#pragma once

#include <QTcpServer>

namespace quillfern::peer {

// Hands out each accepted connection's descriptor as it arrives, so that
// the link decides about it before any TLS work is done.
class TcpAcceptor : public QTcpServer {
    Q_OBJECT

public:
    using QTcpServer::QTcpServer;

signals:
    void accepted(qintptr descriptor);

protected:
    void incomingConnection(qintptr descriptor) override;
};

} // namespace quillfern::peer
