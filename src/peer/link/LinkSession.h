#pragma once

#include "peer/PeerId.h"
#include "peer/link/CloseFrame.h"
#include "peer/link/DeliveryCredit.h"
#include "peer/link/LinkServerConfig.h"
#include "protocol/InputEvent.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <memory>

class QSslSocket;

namespace quillfern::peer {

// One approved phone's link, whatever carries it. Hands the phone's events
// on no faster than the GUI thread takes them, keeps the link alive with
// pings, ends it when the phone falls silent or stops reading, and reports
// the end only once every event decoded before it has gone out. What the
// connection looks like on the wire is for the transport to say.
class LinkSession : public QObject {
    Q_OBJECT

public:
    // Takes `socket`, the connection the phone was admitted on, whose
    // buffer holds the request head and nothing else. What the desktop
    // says to the phone goes out on it.
    LinkSession(QSslSocket *socket, PeerId peer, const LinkLimits &limits, QObject *parent = nullptr);

    const PeerId &peer() const { return m_peer; }
    const std::shared_ptr<DeliveryCredit> &credit() const { return m_credit; }

    // Answers the admitted request and starts the session; opened() or
    // closed() follows.
    virtual void start() = 0;
    // Fire-and-forget; dropped unless the session is open. A phone that
    // leaves more than maxUnsentBytes unread is disconnected.
    virtual void send(const QString &message) = 0;
    // The GUI thread handled enough events to take more.
    void resumeDelivery();
    // Ends the session from this side, telling the phone why; nothing it
    // sends from now on, nor anything still held back, is delivered.
    // closed() follows once the phone has answered, or has had its time to.
    void close(const WebSocketClosing &closing);

signals:
    void opened();
    void eventDecoded(const quillfern::protocol::InputEvent &event);
    // Emitted once, whatever ended the session, after every event decoded
    // before the end has been emitted.
    void closed();

protected:
    // The phone is there and the session open: pings and the watch for
    // silence begin.
    void beginKeepingAlive();
    // Anything from the phone proves it is still there.
    void noteHeard();
    // Hands an event on, or keeps it until the GUI thread has room; nothing
    // is delivered once the session is closing. True when it had to wait.
    bool deliver(const protocol::InputEvent &event);
    // The same for one message as the phone sent it; a message that is no
    // input event is left out, with a debug line that names the phone and
    // the message's size, never what it says.
    bool deliverMessage(QByteArrayView message);
    bool isHoldingBack() const { return !m_backlog.empty(); }
    bool isClosing() const { return m_closing; }
    // The connection is gone; the session ends once the events held back
    // have gone out.
    void endOfConnection();
    // Ends the session of a phone that leaves more than maxUnsentBytes
    // unread.
    void cutOffIfNotReading();
    // Drops the connection unless the phone has ended it within the time it
    // has to answer a close.
    void abortAfterClosingTime();

    QPointer<QSslSocket> m_socket;
    const LinkLimits m_limits;

private:
    virtual void ping() = 0;
    // Every event held back has been handed on.
    virtual void caughtUp() = 0;
    virtual void closeConnection(const WebSocketClosing &closing) = 0;

    void checkSilence();
    void finish();

    const PeerId m_peer;
    const std::shared_ptr<DeliveryCredit> m_credit;
    // Events decoded while the GUI thread had no room for them; bounded by
    // what the transport read before it stopped reading.
    std::deque<protocol::InputEvent> m_backlog;
    QTimer m_pingTimer;
    QTimer m_silenceTimer;
    QElapsedTimer m_sinceHeard;
    bool m_connectionEnded = false;
    bool m_closing = false;
    bool m_finished = false;
};

} // namespace quillfern::peer
