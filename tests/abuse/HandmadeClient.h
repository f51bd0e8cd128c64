#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QObject>

#include <optional>

class QSslSocket;

namespace quillfern::abuse {

// One WebSocket frame as a client would put it on the wire: masked, with the
// length it claims in its header, which need not be the length it carries.
struct ClientFrame {
    enum Opcode : quint8 { continuation = 0x0, text = 0x1, binary = 0x2, close = 0x8, pong = 0xA };

    ClientFrame(quint8 opcode, QByteArray payload, bool final = true,
                std::optional<quint64> claimedLength = std::nullopt);

    quint8 opcode;
    QByteArray payload;
    bool final;
    std::optional<quint64> claimedLength;

    QByteArray encoded() const;
};

// A phone written by hand, byte by byte, so that it can do what no phone
// should: stall in the handshake, claim huge messages, send garbage, stop
// reading. Lives on the test's thread; everything it learns arrives while
// the test waits with the event loop running.
class HandmadeClient : public QObject {
    Q_OBJECT

public:
    enum class Transport { tls, plainTcp };

    explicit HandmadeClient(quint16 port, Transport transport = Transport::tls, QObject *parent = nullptr);
    ~HandmadeClient() override;

    // Connects from `source`, another loopback address, as a second device
    // on the network would; call before connectToDesktop().
    void setSourceAddress(const QHostAddress &source) { m_source = source; }
    // Connects to the desktop on loopback and, over TLS, starts the
    // handshake. A receive buffer of `receiveBufferBytes` makes a client
    // that stops reading fill up, and hold the desktop back, sooner.
    void connectToDesktop(std::optional<int> receiveBufferBytes = std::nullopt);

    bool isEncrypted() const;
    // The TLS handshake completed at some point.
    bool wasEncrypted() const { return m_wasEncrypted; }
    // The TCP connection was made at some point.
    bool wasConnected() const { return m_wasConnected; }
    // The connection has ended, whichever side ended it.
    bool isClosed() const { return m_closed; }

    void sendRaw(const QByteArray &bytes);
    // The request that asks to join, naming the phone `name` (UTF-8, sent
    // percent-encoded), with `moreQuery` after it as it stands.
    void sendUpgrade(const QByteArray &name, const QByteArray &moreQuery = {});
    // Of the certificate the desktop presented, once encrypted.
    QByteArray certificateSha256() const;
    // The HTTP status the desktop answered with, once its head is in.
    std::optional<int> status() const { return m_status; }
    // Whether anything that looks like an HTTP response ever arrived.
    bool receivedHttp() const { return m_receivedHttp; }

    // After 101: one masked frame, or a text message in one frame.
    void sendFrame(const ClientFrame &frame);
    void sendText(const QByteArray &message);
    // The close code of the desktop's close frame, once one came.
    std::optional<quint16> closeCode() const { return m_closeCode; }
    int textMessagesReceived() const { return m_textMessages; }
    // The last text messages the desktop sent, oldest first; a bounded
    // number, so that a flood of replies does not fill the test's memory.
    const QList<QByteArray> &latestTextMessages() const { return m_latestTexts; }

    // Bytes written by the client and not yet handed to the network.
    qint64 unsentBytes() const;
    // From now on nothing is read: what the desktop sends piles up in the
    // kernel's buffers.
    void stopReading();
    // Ends the connection at once, as a phone that lost its network would
    // when it reconnects elsewhere: a reset, no close frame.
    void abort();

private:
    void readIncoming();
    void readFrames();

    const quint16 m_port;
    const Transport m_transport;
    QSslSocket *m_socket;
    std::optional<QHostAddress> m_source;
    QByteArray m_incoming;
    std::optional<int> m_status;
    bool m_receivedHttp = false;
    std::optional<quint16> m_closeCode;
    int m_textMessages = 0;
    QList<QByteArray> m_latestTexts;
    bool m_wasConnected = false;
    bool m_wasEncrypted = false;
    bool m_closed = false;
};

} // namespace quillfern::abuse
