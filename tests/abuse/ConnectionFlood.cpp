#include "ConnectionFlood.h"

#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>

namespace quillfern::abuse {

namespace {

using Clock = std::chrono::steady_clock;

// A connection started without waiting for it, from `source` (host order)
// to the desktop; -1 when it could not even be started.
int startIdleConnection(quint32 source, quint16 port)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        return -1;
    }
    // The port is chosen at connect() for the whole address pair, so that
    // thousands of connections from one address do not run out of ports.
    const int late = 1;
    ::setsockopt(descriptor, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &late, sizeof late);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(source);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(descriptor, reinterpret_cast<const sockaddr *>(&from), sizeof from) != 0
        || (::connect(descriptor, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0 && errno != EINPROGRESS)) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

void reset(int descriptor)
{
    const linger immediately{1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
    ::close(descriptor);
}

} // namespace

ConnectionFlood::ConnectionFlood(const Plan &plan)
    : m_plan(plan)
    , m_thread([this] { run(); })
{
}

ConnectionFlood::~ConnectionFlood()
{
    stop();
}

FloodOutcome ConnectionFlood::stop()
{
    m_stopping = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return m_outcome;
}

void ConnectionFlood::run()
{
    struct Held {
        int descriptor;
        Clock::time_point until;
    };
    std::deque<Held> held;
    const int readiness = ::epoll_create1(EPOLL_CLOEXEC);
    const qint64 total = static_cast<qint64>(m_plan.perSecond) * m_plan.duration.count() / 1000;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastOpened = start;
    while (!m_stopping && m_outcome.opened < total && readiness >= 0) {
        const Clock::time_point now = Clock::now();
        const qint64 elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
        if (elapsed >= m_plan.duration.count()) {
            break;
        }
        const qint64 due = std::min(total, elapsed * m_plan.perSecond / 1000 + 1);
        while (m_outcome.opened < due) {
            const auto source = static_cast<quint32>((127u << 24) + m_plan.firstSource
                                                     + m_outcome.opened % std::max(m_plan.sourceCount, 1));
            ++m_outcome.opened;
            lastOpened = now;
            const int descriptor = startIdleConnection(source, m_plan.port);
            if (descriptor < 0) {
                ++m_outcome.failed;
                continue;
            }
            // Reported once, when the connection is made or refused.
            epoll_event interest{};
            interest.events = EPOLLOUT | EPOLLONESHOT;
            interest.data.fd = descriptor;
            ::epoll_ctl(readiness, EPOLL_CTL_ADD, descriptor, &interest);
            held.push_back(Held{descriptor, now + m_plan.holdFor});
        }
        // Waiting for the next connections to come due paces the flood.
        epoll_event ready[256];
        const int count = ::epoll_wait(readiness, ready, static_cast<int>(std::size(ready)), 1);
        for (int i = 0; i < count; ++i) {
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(ready[i].data.fd, SOL_SOCKET, SO_ERROR, &error, &length);
            ++(error == 0 ? m_outcome.connected : m_outcome.failed);
        }
        const Clock::time_point after = Clock::now();
        while (!held.empty() && held.front().until <= after) {
            reset(held.front().descriptor);
            held.pop_front();
        }
    }
    for (const Held &connection : held) {
        reset(connection.descriptor);
    }
    if (readiness >= 0) {
        ::close(readiness);
    }
    m_outcome.seconds = std::chrono::duration<double>(lastOpened - start).count();
    m_running = false;
}

} // namespace quillfern::abuse
