#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QThread>

#include <chrono>
#include <cstddef>

namespace quillfern::abuse {

// What the phone saw of its own "requestMediaState" round trips.
struct RoundTrips {
    std::size_t count = 0;
    double p50Milliseconds = 0;
    double p99Milliseconds = 0;
    double maxMilliseconds = 0;
};

class PhoneWorker;

// The well-behaved phone that the user approved before the abuse began: a
// real WebSocket client on a thread of its own, so that it keeps talking
// while the test's own clients misbehave on the test's thread. While
// sampling, it asks for the media state every 20 ms, one request at a time,
// and times each answer.
class WatchingPhone {
public:
    WatchingPhone(quint16 port, const QString &name);
    ~WatchingPhone();

    WatchingPhone(const WatchingPhone &) = delete;
    WatchingPhone &operator=(const WatchingPhone &) = delete;

    // Starts joining; the desktop holds the phone until the user answers.
    void open();
    bool isConnected() const;
    // How many times the link was lost since open().
    int disconnections() const;

    void setSampling(bool on);
    // Every round trip since open(), or only those from the `first`th on.
    RoundTrips roundTrips(std::size_t first = 0) const;

    // Sends `messages`, then a "requestMediaState"; true once its answer
    // came, which the in-order link makes proof that the messages were
    // handled. Runs the calling thread's event loop while it waits.
    bool sendAndConfirm(const QList<QByteArray> &messages, std::chrono::milliseconds timeout);

private:
    QThread m_thread;
    PhoneWorker *m_worker;
};

} // namespace quillfern::abuse
