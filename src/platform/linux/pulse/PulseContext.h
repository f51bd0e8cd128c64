#pragma once

#include <QByteArray>

#include <chrono>
#include <functional>

// libpulse's own spellings, declared here so that its headers stay out of
// every file that includes this one.
typedef struct pa_context pa_context;
typedef struct pa_operation pa_operation;
typedef struct pa_threaded_mainloop pa_threaded_mainloop;

namespace quillfern::platform::pulse {

struct PulseSettings {
    // A server address in libpulse's syntax. Empty leaves the choice to
    // libpulse, which reads PULSE_SERVER, then XDG_RUNTIME_DIR's socket.
    QByteArray server;
    std::chrono::milliseconds connectTimeout{200};
    std::chrono::milliseconds operationTimeout{100};
};

// One connection to the sound server, serviced by a thread of libpulse's
// own. It is made on first use and made anew on the use after the server went
// away. Callers sit on the GUI thread, so every wait is bounded: a missing,
// slow or stuck server costs a caller at most a timeout, never a hang.
class PulseContext {
public:
    // Issues one request on the connection and returns the operation that
    // tracks it, or null when the request could not be issued.
    using Request = std::function<pa_operation *(pa_context *)>;

    explicit PulseContext(PulseSettings settings);
    ~PulseContext();

    PulseContext(const PulseContext &) = delete;
    PulseContext &operator=(const PulseContext &) = delete;

    // Issues `request` and waits for its operation to end. True when the
    // operation completed; false when there was no connection, the request
    // could not be issued or it did not end in time. Either way, once this
    // returns the request's callback is never called again, so it may write
    // into the caller's locals.
    bool run(const Request &request);

private:
    bool startMainloop();
    bool connect();
    void dropContext();
    bool waitUntil(const std::function<bool()> &finished, std::chrono::milliseconds timeout);

    const PulseSettings m_settings;
    pa_threaded_mainloop *m_mainloop = nullptr;
    pa_context *m_context = nullptr;
};

} // namespace quillfern::platform::pulse
