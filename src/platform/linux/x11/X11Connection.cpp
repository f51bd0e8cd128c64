#include "platform/linux/x11/X11Connection.h"

#include <QAbstractEventDispatcher>
#include <QLoggingCategory>

#include <cmath>
#include <mutex>
#include <unordered_map>
#include <utility>

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/extensions/XTest.h>

namespace quillfern::platform::x11 {

namespace {

Q_LOGGING_CATEGORY(x11Log, "quillfern.x11")

constexpr double referenceDpi = 96.0;

// Xlib has one error handler per process. Ours counts the errors of the
// backend's own connections and hands any other connection's errors to the
// handler that was there before, so a toolkit's handling stays intact.
class ErrorLog {
public:
    static ErrorLog &instance()
    {
        static ErrorLog log;
        return log;
    }

    void watch(Display *display)
    {
        std::call_once(m_installed, [this] { m_previousHandler = XSetErrorHandler(&ErrorLog::handle); });
        const std::lock_guard lock(m_mutex);
        m_errorCounts[display] = 0;
    }

    void forget(Display *display)
    {
        const std::lock_guard lock(m_mutex);
        m_errorCounts.erase(display);
    }

    // The number of errors since the previous call.
    unsigned takeCount(Display *display)
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_errorCounts.find(display);
        if (found == m_errorCounts.end()) {
            return 0;
        }
        return std::exchange(found->second, 0u);
    }

private:
    static int handle(Display *display, XErrorEvent *error)
    {
        ErrorLog &log = instance();
        {
            const std::lock_guard lock(log.m_mutex);
            const auto found = log.m_errorCounts.find(display);
            if (found != log.m_errorCounts.end()) {
                ++found->second;
                qCWarning(x11Log, "X request %d.%d failed with error %d", error->request_code, error->minor_code,
                          error->error_code);
                return 0;
            }
        }
        return log.m_previousHandler != nullptr ? log.m_previousHandler(display, error) : 0;
    }

    std::once_flag m_installed;
    XErrorHandler m_previousHandler = nullptr;
    std::mutex m_mutex;
    std::unordered_map<Display *, unsigned> m_errorCounts;
};

double scaleFromResources(Display *display)
{
    const char *resources = XResourceManagerString(display);
    if (resources == nullptr) {
        return 1.0;
    }
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (database == nullptr) {
        return 1.0;
    }
    char *type = nullptr;
    XrmValue value{};
    double scale = 1.0;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
        bool parsed = false;
        // The value is a C string, and its size counts the terminator.
        const double dpi = QByteArray(value.addr, qstrnlen(value.addr, value.size)).trimmed().toDouble(&parsed);
        if (parsed && std::isfinite(dpi) && dpi > 0.0) {
            scale = dpi / referenceDpi;
        }
    }
    XrmDestroyDatabase(database);
    return scale;
}

} // namespace

X11Connection::X11Connection()
    : m_displayName(qgetenv("DISPLAY"))
{
    open();
}

X11Connection::X11Connection(const QByteArray &displayName)
    : m_displayName(displayName)
{
    open();
}

X11Connection::~X11Connection()
{
    QObject::disconnect(m_idleFlush);
    if (m_display == nullptr) {
        return;
    }
    ErrorLog::instance().forget(m_display);
    // Closing only fails on a connection that is already gone.
    XCloseDisplay(m_display);
}

void X11Connection::open()
{
    m_display = XOpenDisplay(m_displayName.isEmpty() ? nullptr : m_displayName.constData());
    if (m_display == nullptr) {
        qCWarning(x11Log, "cannot open X display \"%s\"", m_displayName.constData());
        return;
    }
    ErrorLog::instance().watch(m_display);
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    m_hasXTest = XTestQueryExtension(m_display, &eventBase, &errorBase, &major, &minor) == True;
    m_scaleFactor = scaleFromResources(m_display);
}

void X11Connection::flush()
{
    // XFlush reports nothing: a broken connection surfaces at the next round
    // trip, which every caller that needs an answer makes. It also sends what
    // was written to the connection through XCB, in order.
    XFlush(m_display);
    m_flushPending = false;
}

void X11Connection::flushWhenIdle()
{
    if (!m_idleFlush) {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        if (dispatcher == nullptr) {
            flush();
            return;
        }
        m_idleFlush = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (m_flushPending) {
                flush();
            }
        });
    }
    m_flushPending = true;
}

void X11Connection::waitForServer()
{
    // XSync's return value carries nothing; failures arrive through the
    // error handler.
    XSync(m_display, False);
    discardQueuedEvents();
}

bool X11Connection::requestsSucceeded()
{
    waitForServer();
    return ErrorLog::instance().takeCount(m_display) == 0;
}

void X11Connection::discardQueuedEvents()
{
    while (XEventsQueued(m_display, QueuedAfterReading) > 0) {
        XEvent discarded;
        XNextEvent(m_display, &discarded);
    }
}

} // namespace quillfern::platform::x11
