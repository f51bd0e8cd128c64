#include "peer/link/TcpAcceptor.h"

#include "peer/link/LinkLog.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace quillfern::peer {

namespace {

// At most this many connections in one go, so that a flood cannot keep the
// link's other work waiting.
constexpr int acceptsPerWakeup = 64;

// Errors that concern one connection, which the peer may already have
// given up: the next one may well be accepted.
bool concernsOneConnection(int error)
{
    return error == ECONNABORTED || error == EINTR || error == EPROTO || error == EPERM;
}

} // namespace

TcpAcceptor::TcpAcceptor(std::chrono::milliseconds retryDelay, QObject *parent)
    : QTcpServer(parent)
    , m_retryDelay(retryDelay)
{
}

bool TcpAcceptor::listen(const QHostAddress &address, quint16 port)
{
    if (!QTcpServer::listen(address, port))
        return false;
    pauseAccepting();
    delete m_notifier;
    m_notifier = new QSocketNotifier(socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TcpAcceptor::acceptWaiting);
    return true;
}

void TcpAcceptor::acceptWaiting()
{
    for (int taken = 0; taken < acceptsPerWakeup; ++taken) {
        const int descriptor =
            ::accept4(static_cast<int>(socketDescriptor()), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor >= 0) {
            m_failing = false;
            emit accepted(descriptor);
            continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return;
        if (!concernsOneConnection(error)) {
            pauseAfter(error);
            return;
        }
    }
}

// Out of descriptors, or memory: the connection stays in the backlog, so
// trying again at once would find the same and keep the thread busy.
void TcpAcceptor::pauseAfter(int error)
{
    if (!m_failing) {
        qCWarning(linkLog, "cannot accept a connection (%s); trying again every %lld ms", std::strerror(error),
                  static_cast<long long>(m_retryDelay.count()));
    }
    m_failing = true;
    m_notifier->setEnabled(false);
    QTimer::singleShot(m_retryDelay, m_notifier, [notifier = m_notifier] { notifier->setEnabled(true); });
}

} // namespace quillfern::peer
