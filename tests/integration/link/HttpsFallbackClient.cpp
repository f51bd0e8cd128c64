#include "HttpsFallbackClient.h"

#include "WaitUntil.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <ostream>

#include <csignal>

namespace quillfern::peer::testing {

using quillfern::testing::waitUntil;

namespace {

const QString curl = QStringLiteral("/usr/bin/curl");

QString url(quint16 port, const QString &pathAndQuery)
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(pathAndQuery);
}

} // namespace

bool curlAvailable()
{
    return QFileInfo(curl).isExecutable();
}

// Gives 0 when no HTTP answer came, as curl then prints 000. The body goes to /dev/null, so that
// the status is all there is on standard output.
int fetchStatus(quint16 port, const QString &pathAndQuery)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(curl, {"--silent", "--insecure", "--http1.1", "--output", "/dev/null", "--write-out", "%{http_code}",
                         url(port, pathAndQuery)});
    waitUntil([&] { return process.state() == QProcess::NotRunning; });
    return process.readAllStandardOutput().toInt();
}

std::ostream &operator<<(std::ostream &out, const StreamEvent &event)
{
    return out << '{' << event.name.toStdString() << ": " << event.data.toStdString() << '}';
}

EventStreamReader::EventStreamReader(quint16 port, const QString &query)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // --no-buffer passes each event on as it arrives, and --include puts the response head in
    // front of the body, where status() and events() look for it.
    m_process.start(curl, {"--silent", "--insecure", "--no-buffer", "--include", "--http1.1", "--header",
                           "Accept: text/event-stream", url(port, "/events?" + query)});
}

EventStreamReader::~EventStreamReader()
{
    kill();
}

void EventStreamReader::read()
{
    // Only ever appends, so events() and pings() cover the whole stream since its start, not just
    // what is new.
    m_output += m_process.readAllStandardOutput();
}

int EventStreamReader::status()
{
    read();
    const qsizetype lineEnd = m_output.indexOf("\r\n");
    // 0 means the status line is not complete yet. From "HTTP/1.1 200 OK", element 1 of the split
    // is 200.
    if (lineEnd < 0)
        return 0;
    return m_output.first(lineEnd).split(' ').value(1).toInt();
}

std::vector<StreamEvent> EventStreamReader::events()
{
    read();
    const qsizetype bodyStart = m_output.indexOf("\r\n\r\n");
    if (bodyStart < 0)
        return {};
    std::vector<StreamEvent> events;
    StreamEvent event;
    QStringList data;
    const QList<QByteArray> lines = m_output.sliced(bodyStart + 4).split('\n');
    // The last piece has no line end yet, or is what follows the last one.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        if (line.isEmpty()) {
            // An empty line closes an event. A block without data, such as a ping comment, yields
            // none, while a bare "data: " puts an empty string in the list and so counts as an
            // event with empty data.
            if (!data.isEmpty()) {
                event.data = data.join('\n');
                events.push_back(event);
            }
            event = {};
            data.clear();
        } else if (line.startsWith(QLatin1String("event: "))) {
            event.name = line.sliced(7);
        } else if (line.startsWith(QLatin1String("data: "))) {
            data << line.sliced(6);
        }
    }
    return events;
}

int EventStreamReader::pings()
{
    read();
    // The leading line break ties the match to the start of a line, so the same text inside a data
    // line is not counted.
    return static_cast<int>(m_output.count("\n: ping\n"));
}

QByteArray EventStreamReader::token()
{
    for (const StreamEvent &event : events()) {
        if (event.name == QLatin1String("link"))
            return QJsonDocument::fromJson(event.data.toUtf8()).object().value("token").toString().toLatin1();
    }
    // No link event so far. BatchPoster leaves its header out when given this empty token.
    return {};
}

bool EventStreamReader::waitForEvents(std::size_t count, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return events().size() >= count; }, timeout);
}

bool EventStreamReader::waitForEnd(std::chrono::milliseconds timeout)
{
    const bool ended = waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeout);
    // Picks up what curl wrote last, so the output is as complete as it can be, after a timeout
    // too.
    read();
    return ended;
}

// SIGSTOP halts curl but leaves its connection open, so the server sees a peer that no longer
// reads, not one that has gone. The process can still be ended by kill(), since SIGKILL works on a
// stopped process.
void EventStreamReader::freeze()
{
    ::kill(static_cast<pid_t>(m_process.processId()), SIGSTOP);
}

void EventStreamReader::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

BatchPoster::BatchPoster(quint16 port, const QByteArray &token, const std::vector<QByteArray> &bodies,
                         const QStringList &extraFields)
{
    QStringList arguments;
    for (const QByteArray &body : bodies) {
        // --next starts a request with options of its own, which is why the full set is repeated
        // for each body. In the output, "200 1" means a new connection was opened for the request
        // and "200 0" that an earlier one was used again.
        if (!arguments.isEmpty())
            arguments << "--next";
        arguments << "--silent"
                  << "--insecure"
                  << "--http1.1"
                  << "--output"
                  << "/dev/null"
                  << "--write-out"
                  << "%{http_code} %{num_connects}\\n"
                  << "--header"
                  << "Content-Type: text/plain";
        if (!token.isEmpty())
            arguments << "--header"
                      << "X-Quillfern-Link: " + QString::fromLatin1(token);
        for (const QString &field : extraFields)
            arguments << "--header" << field;
        // curl opens the files by name while it runs, so they are kept as members and not as
        // locals, which would be deleted at the end of the loop body. flush() gets the bytes into
        // the file before curl starts.
        auto &file = m_bodies.emplace_back(std::make_unique<QTemporaryFile>());
        file->open();
        file->write(body);
        file->flush();
        // Sends the file as it is; plain --data would strip the line breaks from it.
        arguments << "--data-binary"
                  << "@" + file->fileName() << url(port, "/input");
    }
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(curl, arguments);
}

BatchPoster::~BatchPoster()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

// One "status connects" entry per finished request. Reading drains the output, so a second call
// does not repeat earlier entries.
QStringList BatchPoster::answers(std::chrono::milliseconds timeout)
{
    waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeout);
    return QString::fromUtf8(m_process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

bool BatchPoster::exitsWithoutEventLoop(std::chrono::milliseconds timeout)
{
    // Blocks this thread without running its event loop, so whatever in the thread depends on that
    // loop stands still until curl exits or the time is up.
    return m_process.waitForFinished(static_cast<int>(timeout.count()));
}

} // namespace quillfern::peer::testing
