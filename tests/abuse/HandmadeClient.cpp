#include "HandmadeClient.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QUrl>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace quillfern::abuse {

namespace {

constexpr QByteArrayView endOfHead = "\r\n\r\n";
// Enough for a case to read its replies back.
constexpr qsizetype keptTextMessages = 64;

QByteArray randomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    for (char &byte : bytes) {
        byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    }
    return bytes;
}

quint64 readBigEndian(const QByteArray &bytes, qsizetype offset, int width)
{
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | static_cast<quint8>(bytes[offset + i]);
    }
    return value;
}

// A socket connected to the desktop on loopback from `source`, its receive
// buffer, if given, set before the connection exists so that the window it
// offers stays small.
int connectedSocket(quint16 port, const QHostAddress &source, std::optional<int> receiveBufferBytes)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM, 0);
    if (descriptor < 0) {
        return -1;
    }
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source.toIPv4Address());
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if ((receiveBufferBytes
         && ::setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &*receiveBufferBytes, sizeof *receiveBufferBytes) != 0)
        || ::bind(descriptor, reinterpret_cast<const sockaddr *>(&from), sizeof from) != 0
        || ::connect(descriptor, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

} // namespace

ClientFrame::ClientFrame(quint8 opcode, QByteArray payload, bool final, std::optional<quint64> claimedLength)
    : opcode(opcode)
    , payload(std::move(payload))
    , final(final)
    , claimedLength(claimedLength)
{
}

QByteArray ClientFrame::encoded() const
{
    QByteArray frame;
    frame.append(static_cast<char>((final ? 0x80 : 0x00) | opcode));
    const quint64 length = claimedLength.value_or(static_cast<quint64>(payload.size()));
    constexpr char masked = static_cast<char>(0x80);
    if (length < 126) {
        frame.append(static_cast<char>(masked | static_cast<char>(length)));
    } else if (length <= 0xFFFF) {
        frame.append(static_cast<char>(masked | 126));
        for (int shift = 8; shift >= 0; shift -= 8) {
            frame.append(static_cast<char>((length >> shift) & 0xFF));
        }
    } else {
        frame.append(static_cast<char>(masked | 127));
        for (int shift = 56; shift >= 0; shift -= 8) {
            frame.append(static_cast<char>((length >> shift) & 0xFF));
        }
    }
    const QByteArray mask = randomBytes(4);
    frame.append(mask);
    const qsizetype start = frame.size();
    frame.append(payload);
    for (qsizetype i = 0; i < payload.size(); ++i) {
        frame[start + i] = static_cast<char>(frame[start + i] ^ mask[i % 4]);
    }
    return frame;
}

HandmadeClient::HandmadeClient(quint16 port, Transport transport, QObject *parent)
    : QObject(parent)
    , m_port(port)
    , m_transport(transport)
    , m_socket(new QSslSocket(this))
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The desktop's certificate is self-signed; who it is does not matter to
    // an attacker.
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_socket->setSslConfiguration(tls);
    connect(m_socket, &QSslSocket::readyRead, this, &HandmadeClient::readIncoming);
    connect(m_socket, &QSslSocket::connected, this, [this] { m_wasConnected = true; });
    connect(m_socket, &QSslSocket::encrypted, this, [this] { m_wasEncrypted = true; });
    connect(m_socket, &QSslSocket::disconnected, this, [this] { m_closed = true; });
    connect(m_socket, &QSslSocket::errorOccurred, this, [this] {
        if (m_socket->state() == QAbstractSocket::UnconnectedState) {
            m_closed = true;
        }
    });
}

HandmadeClient::~HandmadeClient()
{
    m_socket->abort();
}

void HandmadeClient::connectToDesktop(std::optional<int> receiveBufferBytes)
{
    if (receiveBufferBytes || m_source) {
        const int descriptor =
            connectedSocket(m_port, m_source.value_or(QHostAddress(QHostAddress::LocalHost)), receiveBufferBytes);
        if (descriptor < 0 || !m_socket->setSocketDescriptor(descriptor)) {
            m_closed = true;
            return;
        }
        m_wasConnected = true;
        if (m_transport == Transport::tls) {
            m_socket->startClientEncryption();
        }
        return;
    }
    if (m_transport == Transport::tls) {
        m_socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), m_port);
    } else {
        m_socket->connectToHost(QStringLiteral("127.0.0.1"), m_port);
    }
}

bool HandmadeClient::isEncrypted() const
{
    return m_socket->isEncrypted();
}

void HandmadeClient::sendRaw(const QByteArray &bytes)
{
    m_socket->write(bytes);
    // Out at once, so that a test that waits without the event loop, for
    // the user's click for instance, has not held the bytes back.
    m_socket->flush();
}

void HandmadeClient::sendUpgrade(const QByteArray &name, const QByteArray &moreQuery)
{
    const QByteArray query = "name=" + QUrl::toPercentEncoding(QString::fromUtf8(name))
                             + (moreQuery.isEmpty() ? QByteArray() : '&' + moreQuery);
    sendRaw("GET /session?" + query
            + " HTTP/1.1\r\n"
              "Host: 127.0.0.1:"
            + QByteArray::number(m_port)
            + "\r\n"
              "Upgrade: websocket\r\n"
              "Connection: Upgrade\r\n"
              "Sec-WebSocket-Key: "
            + randomBytes(16).toBase64()
            + "\r\n"
              "Sec-WebSocket-Version: 13\r\n\r\n");
}

QByteArray HandmadeClient::certificateSha256() const
{
    return m_socket->peerCertificate().digest(QCryptographicHash::Sha256);
}

void HandmadeClient::sendFrame(const ClientFrame &frame)
{
    sendRaw(frame.encoded());
}

void HandmadeClient::sendText(const QByteArray &message)
{
    sendFrame(ClientFrame{ClientFrame::text, message});
}

qint64 HandmadeClient::unsentBytes() const
{
    return m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite();
}

void HandmadeClient::stopReading()
{
    disconnect(m_socket, &QSslSocket::readyRead, this, &HandmadeClient::readIncoming);
    m_socket->setReadBufferSize(4096);
}

void HandmadeClient::abort()
{
    // Lingering for no time makes the close a reset, as when a phone's
    // network goes away and it starts over.
    const int descriptor = static_cast<int>(m_socket->socketDescriptor());
    if (descriptor >= 0) {
        const linger immediately{1, 0};
        ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
    }
    m_socket->abort();
    m_closed = true;
}

void HandmadeClient::readIncoming()
{
    m_incoming += m_socket->readAll();
    if (!m_status) {
        m_receivedHttp = m_receivedHttp || m_incoming.startsWith("HTTP/");
        const qsizetype end = m_incoming.indexOf(endOfHead);
        if (end < 0) {
            return;
        }
        bool valid = false;
        const int status = m_incoming.first(end).split(' ').value(1).toInt(&valid);
        m_status = valid ? status : 0;
        m_incoming.remove(0, end + endOfHead.size());
    }
    if (m_status == 101) {
        readFrames();
    } else {
        m_incoming.clear();
    }
}

void HandmadeClient::readFrames()
{
    while (m_incoming.size() >= 2) {
        const auto first = static_cast<quint8>(m_incoming[0]);
        const auto second = static_cast<quint8>(m_incoming[1]);
        qsizetype header = 2;
        quint64 length = second & 0x7F;
        if (length == 126) {
            header = 4;
        } else if (length == 127) {
            header = 10;
        }
        if (m_incoming.size() < header) {
            return;
        }
        if (header > 2) {
            length = readBigEndian(m_incoming, 2, header == 4 ? 2 : 8);
        }
        const bool masked = (second & 0x80) != 0;
        const qsizetype maskAt = header;
        header += masked ? 4 : 0;
        if (static_cast<quint64>(m_incoming.size() - header) < length) {
            return;
        }
        QByteArray payload = m_incoming.mid(header, static_cast<qsizetype>(length));
        for (qsizetype i = 0; masked && i < payload.size(); ++i) {
            payload[i] = static_cast<char>(payload[i] ^ m_incoming[maskAt + i % 4]);
        }
        m_incoming.remove(0, header + static_cast<qsizetype>(length));
        switch (first & 0x0F) {
        case ClientFrame::text:
            ++m_textMessages;
            m_latestTexts.append(payload);
            if (m_latestTexts.size() > keptTextMessages) {
                m_latestTexts.removeFirst();
            }
            break;
        case ClientFrame::close:
            m_closeCode = payload.size() >= 2 ? static_cast<quint16>(readBigEndian(payload, 0, 2)) : 1005;
            // The closing handshake, as RFC 6455 asks of a client.
            sendFrame(ClientFrame{ClientFrame::close, payload.first(std::min<qsizetype>(payload.size(), 2))});
            break;
        case 0x9:
            // Answering pings keeps the desktop from taking this client for
            // gone while a case runs.
            sendFrame(ClientFrame{ClientFrame::pong, payload});
            break;
        default:
            break;
        }
    }
}

} // namespace quillfern::abuse
