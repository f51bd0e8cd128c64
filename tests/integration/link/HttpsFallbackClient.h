#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <chrono>
#include <memory>
#include <vector>

namespace quillfern::peer::testing {

using namespace std::chrono_literals;

// curl, a client this project did not write, plays the browser that falls
// back to plain HTTPS.
bool curlAvailable();

#define REQUIRE_CURL() QUILLFERN_REQUIRE_FACILITY(curlAvailable(), "needs /usr/bin/curl")

struct StreamEvent {
    // Empty for a default event.
    QString name;
    QString data;

    friend bool operator==(const StreamEvent &, const StreamEvent &) = default;
};

std::ostream &operator<<(std::ostream &out, const StreamEvent &event);

// The status of a GET of `pathAndQuery`.
int fetchStatus(quint16 port, const QString &pathAndQuery);

// The phone's event stream, held open as EventSource holds it.
class EventStreamReader {
public:
    EventStreamReader(quint16 port, const QString &query);
    ~EventStreamReader();

    // 0 until the answer's status line has come.
    int status();
    // Complete events so far, in order; comments left out.
    std::vector<StreamEvent> events();
    int pings();
    // The token of the stream's "link" event; empty before it.
    QByteArray token();
    // Waits (running the event loop) until `count` events have come.
    bool waitForEvents(std::size_t count, std::chrono::milliseconds timeout = 20s);
    // Waits (running the event loop) until the stream has ended.
    bool waitForEnd(std::chrono::milliseconds timeout = 20s);
    // Stops curl where it is, reading nothing more, as a phone's browser
    // that hangs would.
    void freeze();
    void kill();

private:
    void read();

    QProcess m_process;
    QByteArray m_output;
};

// One curl run that POSTs `bodies` in turn to /input with `token` (none
// when empty), reusing its connection where the server lets it. Each
// answer is "<status> <new connections>".
class BatchPoster {
public:
    BatchPoster(quint16 port, const QByteArray &token, const std::vector<QByteArray> &bodies,
                const QStringList &extraFields = {});
    ~BatchPoster();

    // Waits (running the event loop) for curl to exit; its answers.
    QStringList answers(std::chrono::milliseconds timeout = 20s);
    // Waits without running the event loop, so that nothing posted to
    // this thread is handled meanwhile; true when curl exited.
    bool exitsWithoutEventLoop(std::chrono::milliseconds timeout);

private:
    std::vector<std::unique_ptr<QTemporaryFile>> m_bodies;
    QProcess m_process;
};

} // namespace quillfern::peer::testing
