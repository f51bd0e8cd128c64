#include "peer/link/LinkSession.h"

#include "peer/link/LinkLog.h"
#include "peer/link/SocketControl.h"

#include <QSslSocket>

namespace quillfern::peer {

namespace {

// How long a phone has to answer the desktop's close before its connection
// is dropped anyway.
constexpr std::chrono::milliseconds closeAnswerTime{2000};

} // namespace

LinkSession::LinkSession(QSslSocket *socket, PeerId peer, const LinkLimits &limits, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_limits(limits)
    , m_peer(std::move(peer))
    , m_credit(std::make_shared<DeliveryCredit>(limits.maxEventsInFlight))
{
    socket->setParent(this);
    m_pingTimer.setInterval(limits.pingInterval);
    m_silenceTimer.setSingleShot(true);
    connect(&m_pingTimer, &QTimer::timeout, this, [this] {
        ping();
        cutOffIfNotReading();
    });
    connect(&m_silenceTimer, &QTimer::timeout, this, &LinkSession::checkSilence);
    // Queued, so that data Qt has queued for reading is decoded before the end.
    connect(socket, &QSslSocket::disconnected, this, &LinkSession::endOfConnection, Qt::QueuedConnection);
}

void LinkSession::resumeDelivery()
{
    if (m_finished)
        return;
    while (!m_backlog.empty()) {
        if (!m_credit->tryAcquire())
            return;
        emit eventDecoded(m_backlog.front());
        m_backlog.pop_front();
    }
    if (!m_connectionEnded)
        m_sinceHeard.restart();
    caughtUp();
    // Catching up may have read more of the connection, and held some of it
    // back again.
    if (m_connectionEnded && m_backlog.empty())
        finish();
}

void LinkSession::close(const WebSocketClosing &closing)
{
    if (m_finished || m_closing)
        return;
    m_closing = true;
    m_backlog.clear();
    m_pingTimer.stop();
    if (m_connectionEnded) {
        finish();
        return;
    }
    closeConnection(closing);
}

void LinkSession::beginKeepingAlive()
{
    m_sinceHeard.start();
    m_silenceTimer.start(m_limits.silenceTimeout);
    m_pingTimer.start();
}

void LinkSession::noteHeard()
{
    m_sinceHeard.restart();
}

bool LinkSession::deliver(const protocol::InputEvent &event)
{
    if (m_closing)
        return false;
    if (m_backlog.empty() && m_credit->tryAcquire()) {
        emit eventDecoded(event);
        return false;
    }
    m_backlog.push_back(event);
    return true;
}

bool LinkSession::deliverMessage(QByteArrayView message)
{
    if (const auto event = protocol::readInputEvent(message))
        return deliver(*event);
    qCDebug(linkLog, "phone %llu sent %lld bytes that are no input message; left out",
            static_cast<unsigned long long>(m_peer.id), static_cast<long long>(message.size()));
    return false;
}

void LinkSession::endOfConnection()
{
    if (m_connectionEnded)
        return;
    m_connectionEnded = true;
    m_pingTimer.stop();
    m_silenceTimer.stop();
    // The phone's last events still happened: they go out, at the pace the
    // GUI thread sets, before the session is reported closed.
    if (m_backlog.empty())
        finish();
}

void LinkSession::cutOffIfNotReading()
{
    // Qt keeps whatever the kernel will not take, without limit: replies to
    // a phone that never reads, or pongs to one that floods pings and never
    // reads, would pile up here.
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState
        || m_socket->bytesToWrite() + m_socket->encryptedBytesToWrite() <= m_limits.maxUnsentBytes)
        return;
    m_pingTimer.stop();
    resetConnection(*m_socket);
}

void LinkSession::abortAfterClosingTime()
{
    QTimer::singleShot(closeAnswerTime, this, [this] {
        if (m_socket)
            m_socket->abort();
    });
}

void LinkSession::checkSilence()
{
    // While the events are held back the phone waits for the desktop; that
    // is not silence.
    if (isHoldingBack())
        m_sinceHeard.restart();
    const std::chrono::milliseconds heard(m_sinceHeard.elapsed());
    if (heard < m_limits.silenceTimeout) {
        m_silenceTimer.start(m_limits.silenceTimeout - heard);
        return;
    }
    // A phone that answers nothing would not read a close either.
    m_pingTimer.stop();
    m_socket->abort();
}

void LinkSession::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    emit closed();
}

} // namespace quillfern::peer
