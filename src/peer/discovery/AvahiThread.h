#pragma once

#include <QString>

#include <avahi-common/thread-watch.h>
#include <avahi-common/watch.h>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillfern::peer {

// An Avahi event loop on a thread of its own; every Avahi callback of the
// clients created on it runs there. Work is handed to the thread without
// taking the loop's lock, which the thread holds while it waits for replies
// from the daemon, so the GUI thread never waits on a slow daemon.
class AvahiThread {
public:
    // Nothing, with `*error` set, when the loop cannot be set up.
    static std::unique_ptr<AvahiThread> start(QString *error);
    ~AvahiThread();

    AvahiThread(const AvahiThread &) = delete;
    AvahiThread &operator=(const AvahiThread &) = delete;

    // For creating Avahi clients whose callbacks run on this thread.
    const AvahiPoll *poll() const;

    // Runs `task` on the thread, after the tasks posted before it. Callable
    // from any thread.
    void post(std::function<void()> task);

    // Waits for the callback under way, if any, and ends the thread; tasks
    // that have not run by then never run. Afterwards, objects living on the
    // thread may be freed from the calling thread.
    void stop();

private:
    AvahiThread() = default;

    static void onWake(AvahiWatch *watch, int fd, AvahiWatchEvent event, void *self);
    void runPosted();

    AvahiThreadedPoll *m_loop = nullptr;
    // Written to by post(); the thread wakes when it becomes readable.
    int m_wakeFd = -1;
    AvahiWatch *m_wakeWatch = nullptr;
    bool m_running = false;

    std::mutex m_tasksMutex;
    std::vector<std::function<void()>> m_tasks;
};

} // namespace quillfern::peer
