/*
 * Turns libpulse's asynchronous requests into blocking calls with a time limit. A caller enters
 * through run(), which starts the event loop thread if needed, takes the mainloop lock, gets a
 * ready connection, issues the request and sleeps until the operation stops running or time is up.
 * While it sleeps, libpulse's thread can take the lock, and the callbacks here wake the sleeper,
 * which then checks the state for itself. The context, its operations and the timer are touched
 * only with that lock held, so connect(), dropContext() and waitUntil() rely on their caller
 * having it.
 */
#include "platform/linux/pulse/PulseContext.h"

#include <QLoggingCategory>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/rtclock.h>
#include <pulse/thread-mainloop.h>

#include <utility>

namespace quillfern::platform::pulse {

namespace {

Q_LOGGING_CATEGORY(pulseLog, "quillfern.pulse")

constexpr char applicationName[] = "Quillfern";

// Holds the mainloop lock for a scope, so that every early return in run() releases it. It must
// not be created inside a libpulse callback, as the loop's thread already holds the lock there.
class MainloopLock {
public:
    explicit MainloopLock(pa_threaded_mainloop *mainloop)
        : m_mainloop(mainloop)
    {
        pa_threaded_mainloop_lock(m_mainloop);
    }
    ~MainloopLock() { pa_threaded_mainloop_unlock(m_mainloop); }

    MainloopLock(const MainloopLock &) = delete;
    MainloopLock &operator=(const MainloopLock &) = delete;

private:
    pa_threaded_mainloop *m_mainloop;
};

// Every change that a waiting caller may be waiting for wakes it; the caller
// then checks whether it was the change it needed.
void wakeOnContextChange(pa_context *, void *mainloop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(mainloop), 0);
}

void wakeOnOperationChange(pa_operation *, void *mainloop)
{
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop *>(mainloop), 0);
}

// Lives on the stack of waitUntil(). The timer's callback sets `passed` on libpulse's thread and
// the waiter reads it, both under the mainloop lock, so it needs no atomic.
struct Deadline {
    pa_threaded_mainloop *mainloop;
    bool passed = false;
};

void markDeadlinePassed(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata)
{
    auto *deadline = static_cast<Deadline *>(userdata);
    deadline->passed = true;
    pa_threaded_mainloop_signal(deadline->mainloop, 0);
}

// The good states run from connecting up to ready, so this is false for a context that failed or
// was terminated as well as for one that is ready.
bool isConnecting(pa_context_state_t state)
{
    return PA_CONTEXT_IS_GOOD(state) && state != PA_CONTEXT_READY;
}

} // namespace

PulseContext::PulseContext(PulseSettings settings)
    : m_settings(std::move(settings))
{
}

PulseContext::~PulseContext()
{
    if (m_mainloop == nullptr) {
        return;
    }
    {
        // The lock must be released before the loop is stopped: stopping joins libpulse's thread,
        // which needs the lock to finish.
        const MainloopLock lock(m_mainloop);
        dropContext();
    }
    pa_threaded_mainloop_stop(m_mainloop);
    pa_threaded_mainloop_free(m_mainloop);
}

bool PulseContext::run(const Request &request)
{
    if (!startMainloop()) {
        return false;
    }
    const MainloopLock lock(m_mainloop);
    if (!connect()) {
        return false;
    }
    pa_operation *operation = request(m_context);
    if (operation == nullptr) {
        qCWarning(pulseLog, "sound server request failed: %s", pa_strerror(pa_context_errno(m_context)));
        return false;
    }
    pa_operation_set_state_callback(operation, &wakeOnOperationChange, m_mainloop);
    const bool ended = waitUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; },
                                 m_settings.operationTimeout);
    if (!ended) {
        qCWarning(pulseLog, "sound server did not answer within %lld ms",
                  static_cast<long long>(m_settings.operationTimeout.count()));
        // Keeps libpulse from calling the request's callback later, when the locals it writes to
        // are gone. It also takes the operation out of its running state, so the check below gives
        // false.
        pa_operation_cancel(operation);
    }
    // An operation is cancelled when the connection breaks under it, so a wait that ended in time
    // does not yet mean success.
    const bool completed = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return completed;
}

bool PulseContext::startMainloop()
{
    if (m_mainloop != nullptr) {
        return true;
    }
    pa_threaded_mainloop *mainloop = pa_threaded_mainloop_new();
    if (mainloop == nullptr) {
        qCWarning(pulseLog, "cannot create the sound server's event loop");
        return false;
    }
    if (pa_threaded_mainloop_start(mainloop) < 0) {
        qCWarning(pulseLog, "cannot start the sound server's event loop");
        pa_threaded_mainloop_free(mainloop);
        return false;
    }
    // Stored only once the thread runs, so a non-null member is a loop the destructor can stop,
    // and a failed start is tried again on the next use.
    m_mainloop = mainloop;
    return true;
}

bool PulseContext::connect()
{
    if (m_context != nullptr && !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))) {
        // The server went away or refused us: this use tries afresh.
        dropContext();
    }
    if (m_context == nullptr) {
        m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), applicationName);
        if (m_context == nullptr) {
            qCWarning(pulseLog, "cannot create a sound server connection");
            return false;
        }
        pa_context_set_state_callback(m_context, &wakeOnContextChange, m_mainloop);
        // Without a server there is nothing to control: starting one on the
        // user's behalf would only cost time on the GUI thread.
        const char *server = m_settings.server.isEmpty() ? nullptr : m_settings.server.constData();
        if (pa_context_connect(m_context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            qCDebug(pulseLog, "no sound server: %s", pa_strerror(pa_context_errno(m_context)));
            dropContext();
            return false;
        }
    }
    // A connection still being made when the time runs out is kept, so the
    // next use picks it up instead of starting over.
    waitUntil([this] { return !isConnecting(pa_context_get_state(m_context)); }, m_settings.connectTimeout);
    const pa_context_state_t state = pa_context_get_state(m_context);
    if (state != PA_CONTEXT_READY) {
        qCDebug(pulseLog, "no sound server connection: %s",
                isConnecting(state) ? "still connecting" : pa_strerror(pa_context_errno(m_context)));
        return false;
    }
    return true;
}

void PulseContext::dropContext()
{
    if (m_context == nullptr) {
        return;
    }
    // Disconnecting changes the state, which would call the callback once more for a context being
    // given up.
    pa_context_set_state_callback(m_context, nullptr, nullptr);
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    m_context = nullptr;
}

bool PulseContext::waitUntil(const std::function<bool()> &finished, std::chrono::milliseconds timeout)
{
    if (finished()) {
        return true;
    }
    Deadline deadline{m_mainloop};
    const auto microseconds = std::chrono::duration_cast<std::chrono::microseconds>(timeout).count();
    pa_time_event *timer = pa_context_rttime_new(m_context, pa_rtclock_now() + static_cast<pa_usec_t>(microseconds),
                                                 &markDeadlinePassed, &deadline);
    if (timer == nullptr) {
        // Without a timer the wait would have no bound.
        qCWarning(pulseLog, "cannot time a wait for the sound server");
        return false;
    }
    // Any signal on the mainloop ends a wait, whatever it was for, so both conditions are checked
    // again after each one. Waiting gives up the lock and takes it back before returning.
    while (!finished() && !deadline.passed) {
        pa_threaded_mainloop_wait(m_mainloop);
    }
    // The timer holds a pointer to `deadline`, so it must be gone before this function returns.
    pa_threaded_mainloop_get_api(m_mainloop)->time_free(timer);
    return finished();
}

} // namespace quillfern::platform::pulse
