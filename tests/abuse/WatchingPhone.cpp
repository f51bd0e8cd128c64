/*
 * Runs a WebSocket client on a thread of its own and times how long the desktop takes to answer
 * its media state requests. WatchingPhone posts opening and sending to the worker as queued calls,
 * so the socket, the timer and the queue of waiting requests are used on the phone's thread alone;
 * the two threads share atomics and the samples under a mutex. A request joins the queue with its
 * clock running, and a mediaState reply takes the oldest one off. open() has to come before
 * sendAndConfirm(), because it creates the socket.
 */
#include "WatchingPhone.h"

#include "EventLoopWait.h"
#include "PhoneMessages.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <atomic>
#include <deque>
#include <vector>

namespace quillfern::abuse {

namespace {

constexpr auto samplingInterval = std::chrono::milliseconds(20);

double percentile(std::vector<double> sorted, double fraction)
{
    if (sorted.empty()) {
        return 0;
    }
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

} // namespace

// Lives on the phone's thread, with its socket and timer.
class PhoneWorker : public QObject {
public:
    PhoneWorker(quint16 port, QString name)
        : m_port(port)
        , m_name(std::move(name))
    {
    }

    void open()
    {
        // Made here and not in the constructor, which runs on the caller's thread: a socket and a
        // timer must be used from the thread they live in.
        m_socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_socket->setSslConfiguration(tls);
        connect(m_socket, &QWebSocket::connected, this, [this] { connected = true; });
        connect(m_socket, &QWebSocket::disconnected, this, [this] {
            // The exchange clears the flag and tells whether it was set, so an attempt that never
            // got as far as connecting does not count as a lost link.
            if (connected.exchange(false)) {
                ++disconnections;
            }
        });
        connect(m_socket, &QWebSocket::textMessageReceived, this, &PhoneWorker::takeReply);
        m_sampler = new QTimer(this);
        m_sampler->setInterval(samplingInterval);
        connect(m_sampler, &QTimer::timeout, this, &PhoneWorker::sample);
        m_sampler->start();
        QUrl url(QStringLiteral("wss://127.0.0.1/session"));
        url.setPort(m_port);
        url.setQuery(QStringLiteral("name=") + QString::fromUtf8(QUrl::toPercentEncoding(m_name)));
        m_socket->open(url);
    }

    void send(const QList<QByteArray> &messages, quint64 confirmation)
    {
        for (const QByteArray &message : messages) {
            m_socket->sendTextMessage(QString::fromUtf8(message));
        }
        request(confirmation);
    }

    RoundTrips roundTrips(std::size_t first) const
    {
        QMutexLocker lock(&m_mutex);
        // Clamped, so that a `first` beyond the samples gives an empty range and zeros. Sorting
        // works on a copy because `first` counts m_samples in order of arrival.
        std::vector<double> sorted(m_samples.begin() + static_cast<std::ptrdiff_t>(std::min(first, m_samples.size())),
                                   m_samples.end());
        std::sort(sorted.begin(), sorted.end());
        return RoundTrips{sorted.size(), percentile(sorted, 0.5), percentile(sorted, 0.99),
                          sorted.empty() ? 0 : sorted.back()};
    }

    std::atomic<bool> connected{false};
    std::atomic<int> disconnections{0};
    std::atomic<bool> sampling{false};
    // The last confirmation whose answer arrived.
    std::atomic<quint64> confirmed{0};

private:
    struct Request {
        QElapsedTimer sent;
        quint64 confirmation = 0;
    };

    void sample()
    {
        // One request at a time: the next waits for the answer, so that a
        // slow desktop shows as slow answers rather than as a queue.
        if (sampling && connected && m_waiting.empty()) {
            // Zero marks a request that is only timed; confirmations that someone waits for start
            // at 1.
            request(0);
        }
    }

    void request(quint64 confirmation)
    {
        Request request;
        request.sent.start();
        request.confirmation = confirmation;
        m_waiting.push_back(request);
        m_socket->sendTextMessage(QString::fromUtf8(requestMediaState));
    }

    void takeReply(const QString &message)
    {
        // Replies go to every phone, so another phone's request may be
        // answered in between; only as many answers as this phone asked
        // for count.
        if (QJsonDocument::fromJson(message.toUtf8()).object().value(QStringLiteral("action"))
                != QStringLiteral("mediaState")
            || m_waiting.empty()) {
            return;
        }
        const Request answered = m_waiting.front();
        m_waiting.pop_front();
        {
            QMutexLocker lock(&m_mutex);
            m_samples.push_back(static_cast<double>(answered.sent.nsecsElapsed()) / 1e6);
        }
        if (answered.confirmation != 0) {
            confirmed = answered.confirmation;
        }
    }

    const quint16 m_port;
    const QString m_name;
    QWebSocket *m_socket = nullptr;
    QTimer *m_sampler = nullptr;
    std::deque<Request> m_waiting;
    mutable QMutex m_mutex;
    std::vector<double> m_samples;
};

WatchingPhone::WatchingPhone(quint16 port, const QString &name)
    : m_worker(new PhoneWorker(port, name))
{
    m_thread.setObjectName(QStringLiteral("watching-phone"));
    m_worker->moveToThread(&m_thread);
    // The worker has no parent, since an object with one cannot change threads, so the thread's
    // end deletes it, and the socket and sampler go with it as its children.
    QObject::connect(&m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread.start();
}

WatchingPhone::~WatchingPhone()
{
    // A QThread must not be destroyed while it runs, hence the wait after asking its event loop to
    // end.
    m_thread.quit();
    m_thread.wait();
}

void WatchingPhone::open()
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->open(); }, Qt::QueuedConnection);
}

bool WatchingPhone::isConnected() const
{
    return m_worker->connected;
}

int WatchingPhone::disconnections() const
{
    return m_worker->disconnections;
}

void WatchingPhone::setSampling(bool on)
{
    m_worker->sampling = on;
}

RoundTrips WatchingPhone::roundTrips(std::size_t first) const
{
    return m_worker->roundTrips(first);
}

bool WatchingPhone::sendAndConfirm(const QList<QByteArray> &messages, std::chrono::milliseconds timeout)
{
    // Shared by all phones and only ever rising, so an answer that arrives after its call timed
    // out cannot satisfy a later call, which waits for a higher number.
    static std::atomic<quint64> lastConfirmation{0};
    const quint64 confirmation = ++lastConfirmation;
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, messages, confirmation] { worker->send(messages, confirmation); },
        Qt::QueuedConnection);
    return waitUntil([this, confirmation] { return m_worker->confirmed >= confirmation; }, timeout);
}

} // namespace quillfern::abuse
