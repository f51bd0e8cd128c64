#include "peer/link/TcpAcceptor.h"

#include "peer/link/LinkLog.h"

#include <QTimer>

namespace quillfern::peer {

TcpAcceptor::TcpAcceptor(std::chrono::milliseconds retryDelay, QObject *parent)
    : QTcpServer(parent), m_retryDelay(retryDelay)
{
    connect(this, &QTcpServer::acceptError, this, &TcpAcceptor::retryLater);
}

void TcpAcceptor::incomingConnection(qintptr descriptor)
{
    m_failing = false;
    emit accepted(descriptor);
}

void TcpAcceptor::retryLater()
{
    if (!m_failing) {
        qCWarning(linkLog, "cannot accept a connection (%s); trying again every %lld ms",
                  qPrintable(errorString()), static_cast<long long>(m_retryDelay.count()));
    }
    m_failing = true;
    QTimer::singleShot(m_retryDelay, this, &QTcpServer::resumeAccepting);
}

} // namespace quillfern::peer
