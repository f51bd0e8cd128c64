#include "peer/discovery/AvahiThread.h"

#include <QtDebug>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace quillfern::peer {
namespace {

QString setupFailure(const char *reason)
{
    return QStringLiteral("Network discovery could not start: %1").arg(QString::fromLocal8Bit(reason));
}

} // namespace

std::unique_ptr<AvahiThread> AvahiThread::start(QString *error)
{
    std::unique_ptr<AvahiThread> thread(new AvahiThread);
    thread->m_loop = avahi_threaded_poll_new();
    if (thread->m_loop == nullptr) {
        *error = setupFailure("no memory for an event loop");
        return nullptr;
    }
    thread->m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (thread->m_wakeFd < 0) {
        *error = setupFailure(std::strerror(errno));
        return nullptr;
    }
    const AvahiPoll *api = avahi_threaded_poll_get(thread->m_loop);
    thread->m_wakeWatch = api->watch_new(api, thread->m_wakeFd, AVAHI_WATCH_IN, &AvahiThread::onWake, thread.get());
    if (thread->m_wakeWatch == nullptr) {
        *error = setupFailure("no memory to watch for work");
        return nullptr;
    }
    if (avahi_threaded_poll_start(thread->m_loop) < 0) {
        *error = setupFailure("the event loop thread did not start");
        return nullptr;
    }
    thread->m_running = true;
    return thread;
}

AvahiThread::~AvahiThread()
{
    stop();
    if (m_wakeWatch != nullptr) {
        const AvahiPoll *api = avahi_threaded_poll_get(m_loop);
        api->watch_free(m_wakeWatch);
    }
    if (m_loop != nullptr) {
        avahi_threaded_poll_free(m_loop);
    }
    if (m_wakeFd >= 0 && close(m_wakeFd) != 0) {
        qWarning("Cannot close the discovery wake-up descriptor: %s", std::strerror(errno));
    }
}

const AvahiPoll *AvahiThread::poll() const
{
    return avahi_threaded_poll_get(m_loop);
}

void AvahiThread::post(std::function<void()> task)
{
    {
        const std::lock_guard lock(m_tasksMutex);
        m_tasks.push_back(std::move(task));
    }
    const std::uint64_t one = 1;
    // EAGAIN means the counter is full, so the thread is due to wake anyway.
    if (write(m_wakeFd, &one, sizeof one) < 0 && errno != EAGAIN) {
        qWarning("Cannot wake the discovery thread: %s", std::strerror(errno));
    }
}

void AvahiThread::stop()
{
    if (!m_running) {
        return;
    }
    m_running = false;
    if (avahi_threaded_poll_stop(m_loop) < 0) {
        qWarning("The discovery thread was not running when asked to stop");
    }
}

void AvahiThread::onWake(AvahiWatch *, int fd, AvahiWatchEvent, void *self)
{
    std::uint64_t count = 0;
    // The count only says that something was posted; EAGAIN means another
    // wake-up already took it.
    if (read(fd, &count, sizeof count) < 0 && errno != EAGAIN) {
        qWarning("Cannot read the discovery wake-up descriptor: %s", std::strerror(errno));
    }
    static_cast<AvahiThread *>(self)->runPosted();
}

void AvahiThread::runPosted()
{
    std::vector<std::function<void()>> tasks;
    {
        const std::lock_guard lock(m_tasksMutex);
        tasks.swap(m_tasks);
    }
    for (const std::function<void()> &task : tasks) {
        task();
    }
}

} // namespace quillfern::peer
