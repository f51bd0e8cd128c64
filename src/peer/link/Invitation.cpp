#include "peer/link/Invitation.h"

#include <QSslSocket>

namespace quillfern::peer {

Invitation::Invitation(QSslSocket *socket, PeerId peer, LinkTransport transport, qsizetype headBytes,
                       std::chrono::milliseconds timeout, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_peer(std::move(peer))
    , m_transport(transport)
    , m_headBytes(headBytes)
    , m_timeLeft(timeout)
{
    m_socket->setParent(this);
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &Invitation::expired);
    connect(m_socket, &QSslSocket::disconnected, this, &Invitation::abandoned);
    connect(m_socket, &QSslSocket::errorOccurred, this, &Invitation::abandoned);
    connect(m_socket, &QSslSocket::readyRead, this, &Invitation::checkForExtraBytes);
    m_timeout.start(m_timeLeft);
}

QSslSocket *Invitation::releaseSocket()
{
    m_timeout.stop();
    m_socket->disconnect(this);
    m_socket->setParent(nullptr);
    return m_socket;
}

void Invitation::hold()
{
    if (m_timeout.isActive())
        m_timeLeft = m_timeout.remainingTimeAsDuration();
    m_timeout.stop();
}

void Invitation::resume()
{
    m_timeout.start(m_timeLeft);
}

void Invitation::checkForExtraBytes()
{
    if (m_socket->bytesAvailable() > m_headBytes)
        emit spokeTooEarly();
}

} // namespace quillfern::peer
