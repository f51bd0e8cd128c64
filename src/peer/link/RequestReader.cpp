#include "peer/link/RequestReader.h"

#include <QSslSocket>

#include <unistd.h>

namespace quillfern::peer {

namespace {

constexpr QByteArrayView endOfHead = "\r\n\r\n";

} // namespace

RequestReader::RequestReader(const QSslConfiguration &tls, const LinkLimits &limits, QObject *parent)
    : QObject(parent)
    , m_tls(tls)
    , m_maxHeadBytes(limits.maxRequestHeadBytes)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(limits.requestTimeout);
    connect(&m_deadline, &QTimer::timeout, this, &RequestReader::fail);
}

bool RequestReader::adopt(qintptr descriptor)
{
    m_socket = new QSslSocket(this);
    if (m_socket->setSocketDescriptor(descriptor))
        return true;
    ::close(static_cast<int>(descriptor));
    return false;
}

QHostAddress RequestReader::peerAddress() const
{
    return m_socket->peerAddress();
}

void RequestReader::start()
{
    m_socket->setSslConfiguration(m_tls);
    watch();
    // Setting TLS up costs about half a millisecond of processor time, which
    // a flood of connections that never say a word would have spent a
    // thousand times a second. So it waits for the peer's first bytes, its
    // hello, which stay in the socket for the handshake to read.
    connect(m_socket, &QSslSocket::readyRead, m_socket, &QSslSocket::startServerEncryption, Qt::SingleShotConnection);
}

void RequestReader::adopt(QSslSocket *socket)
{
    m_socket = socket;
    m_socket->setParent(this);
}

void RequestReader::readNext()
{
    watch();
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        fail();
    else
        // The next request may have come with the last one.
        checkForHead();
    resumeDecryption();
}

void RequestReader::resumeDecryption()
{
    // With the read buffer full, QSslSocket leaves what it has received
    // encrypted, and decrypts more only when something makes it transmit
    // again: once there is room, a flush does.
    QMetaObject::invokeMethod(m_socket, &QSslSocket::flush, Qt::QueuedConnection);
}

void RequestReader::watch()
{
    // Nothing beyond a full head is ever needed before the request has been
    // judged, so no more than that is taken off the network.
    m_socket->setReadBufferSize(m_maxHeadBytes);
    connect(m_socket, &QSslSocket::readyRead, this, &RequestReader::checkForHead);
    connect(m_socket, &QSslSocket::errorOccurred, this, &RequestReader::fail);
    connect(m_socket, &QSslSocket::disconnected, this, &RequestReader::fail);
    m_deadline.start();
}

void RequestReader::readBody(qint64 length)
{
    m_socket->read(m_headBytes);
    m_bodyBytes = length;
    m_done = false;
    // Exactly the body: a pipelined next request stays on the network.
    m_socket->setReadBufferSize(std::max<qint64>(length, 1));
    resumeDecryption();
    checkForBody();
}

void RequestReader::answerInterim(const QByteArray &answer)
{
    m_socket->write(answer);
}

QSslSocket *RequestReader::releaseSocket()
{
    m_deadline.stop();
    m_socket->disconnect(this);
    m_socket->setParent(nullptr);
    m_socket->setReadBufferSize(m_maxHeadBytes);
    return m_socket;
}

void RequestReader::checkForHead()
{
    // Before the handshake, what has come is the peer's hello.
    if (!m_socket->isEncrypted())
        return;
    if (m_bodyBytes >= 0) {
        checkForBody();
        return;
    }
    if (m_done)
        return;
    const QByteArray received = m_socket->peek(m_maxHeadBytes);
    const qsizetype end = received.indexOf(endOfHead);
    if (end >= 0) {
        m_done = true;
        m_headBytes = end + endOfHead.size();
        emit headReceived(received.first(m_headBytes));
    } else if (received.size() >= m_maxHeadBytes) {
        fail();
    }
}

void RequestReader::checkForBody()
{
    if (m_done || m_socket->bytesAvailable() < m_bodyBytes)
        return;
    m_done = true;
    m_deadline.stop();
    emit bodyReceived(m_socket->read(m_bodyBytes));
}

void RequestReader::fail()
{
    if (m_done)
        return;
    m_done = true;
    m_deadline.stop();
    m_socket->abort();
    emit failed();
}

} // namespace quillfern::peer
