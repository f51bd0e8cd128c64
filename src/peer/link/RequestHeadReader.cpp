#include "peer/link/RequestHeadReader.h"

#include <QSslSocket>

#include <unistd.h>

namespace quillfern::peer {

namespace {

constexpr QByteArrayView endOfHead = "\r\n\r\n";

} // namespace

RequestHeadReader::RequestHeadReader(const QSslConfiguration &tls, const LinkLimits &limits, QObject *parent)
    : QObject(parent)
    , m_socket(new QSslSocket(this))
    , m_tls(tls)
    , m_maxHeadBytes(limits.maxRequestHeadBytes)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(limits.requestTimeout);
    connect(&m_deadline, &QTimer::timeout, this, &RequestHeadReader::fail);
}

bool RequestHeadReader::adopt(qintptr descriptor)
{
    if (m_socket->setSocketDescriptor(descriptor))
        return true;
    ::close(static_cast<int>(descriptor));
    return false;
}

QHostAddress RequestHeadReader::peerAddress() const
{
    return m_socket->peerAddress();
}

void RequestHeadReader::start()
{
    // Nothing beyond a full head is ever needed before the user has answered,
    // so no more than that is taken off the network.
    m_socket->setReadBufferSize(m_maxHeadBytes);
    m_socket->setSslConfiguration(m_tls);
    connect(m_socket, &QSslSocket::readyRead, this, &RequestHeadReader::checkForHead);
    connect(m_socket, &QSslSocket::errorOccurred, this, &RequestHeadReader::fail);
    connect(m_socket, &QSslSocket::disconnected, this, &RequestHeadReader::fail);
    m_deadline.start();
    m_socket->startServerEncryption();
}

QSslSocket *RequestHeadReader::releaseSocket()
{
    m_deadline.stop();
    m_socket->disconnect(this);
    m_socket->setParent(nullptr);
    return m_socket;
}

void RequestHeadReader::checkForHead()
{
    if (m_done)
        return;
    const QByteArray received = m_socket->peek(m_maxHeadBytes);
    const qsizetype end = received.indexOf(endOfHead);
    if (end >= 0) {
        m_done = true;
        emit headReceived(received.first(end + endOfHead.size()));
    } else if (received.size() >= m_maxHeadBytes) {
        fail();
    }
}

void RequestHeadReader::fail()
{
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    m_socket->abort();
    emit failed();
}

} // namespace quillfern::peer
