#pragma once

#include "peer/PeerId.h"
#include "peer/link/LinkTransport.h"

#include <QObject>
#include <QTimer>

#include <chrono>

class QSslSocket;

namespace quillfern::peer {

// A phone's request held open while the user decides. Watches for the three
// ways the wait ends without an answer.
class Invitation : public QObject {
    Q_OBJECT

public:
    // Takes `socket`, whose buffer holds exactly the request head of
    // `headBytes` bytes, which asks for a link over `transport`.
    Invitation(QSslSocket *socket, PeerId peer, LinkTransport transport, qsizetype headBytes,
               std::chrono::milliseconds timeout, QObject *parent = nullptr);

    const PeerId &peer() const { return m_peer; }
    LinkTransport transport() const { return m_transport; }
    qsizetype headBytes() const { return m_headBytes; }

    // The socket, for the one that acts on the answer; the invitation keeps
    // no hold on it.
    QSslSocket *releaseSocket();
    // Stops the clock of the wait: the answer is on its way.
    void hold();
    // Lets the clock run on from where hold() stopped it: the answer is the
    // user's to give after all.
    void resume();

signals:
    // Nobody answered in time.
    void expired();
    // The phone gave up before the user answered.
    void abandoned();
    // The phone sent more than its request before being answered, which
    // RFC 6455 forbids, and which no browser does while it waits for an
    // event stream.
    void spokeTooEarly();

private:
    void checkForExtraBytes();

    QSslSocket *m_socket;
    const PeerId m_peer;
    const LinkTransport m_transport;
    const qsizetype m_headBytes;
    QTimer m_timeout;
    std::chrono::milliseconds m_timeLeft;
};

} // namespace quillfern::peer
