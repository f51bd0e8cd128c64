#pragma once

#include <QByteArray>
#include <QMetaObject>

// Xlib's own spelling, declared here so that its macros (None, Bool, Status)
// stay out of every file that includes this one.
typedef struct _XDisplay Display;

namespace quillfern::platform::x11 {

// One Xlib connection of the backend's own, apart from the toolkit's, so that
// injected input never waits behind the toolkit's traffic. Request errors on
// it are logged and counted instead of ending the process as Xlib's default
// handler would.
class X11Connection {
public:
    // Opens the display named by DISPLAY.
    X11Connection();
    explicit X11Connection(const QByteArray &displayName);
    ~X11Connection();

    X11Connection(const X11Connection &) = delete;
    X11Connection &operator=(const X11Connection &) = delete;

    bool isOpen() const { return m_display != nullptr; }
    Display *display() const { return m_display; }
    // The name the connection was opened with, for companion connections to
    // the same server.
    const QByteArray &displayName() const { return m_displayName; }

    // Whether the server offers XTEST: on X11 this is whether this process may
    // inject input at all.
    bool canInjectInput() const { return m_hasXTest; }

    // Device pixels per logical point, from Xft.dpi over 96; 1 when unset.
    double scaleFactor() const { return m_scaleFactor; }

    // Sends buffered requests without waiting for the server.
    void flush();
    // Sends buffered requests once this thread's event loop has nothing left
    // to do, so that a backlog of events goes out in a few writes rather than
    // one each; at once where the thread has no event loop.
    void flushWhenIdle();
    // Waits until the server has handled every request sent so far.
    void waitForServer();
    // Waits like waitForServer(); false when a request failed since the
    // previous check.
    bool requestsSucceeded();
    // Drops events that round trips brought in: nothing is selected on this
    // connection, yet every client is sent keyboard mapping notifications.
    void discardQueuedEvents();

private:
    void open();

    QByteArray m_displayName;
    Display *m_display = nullptr;
    bool m_hasXTest = false;
    double m_scaleFactor = 1.0;
    QMetaObject::Connection m_idleFlush;
    bool m_flushPending = false;
};

} // namespace quillfern::platform::x11
