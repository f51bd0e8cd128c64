#pragma once

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct wl_display;
struct wl_interface;
struct wl_registry;

namespace quillfern::platform::wayland {

// A connection of this program's own to a Wayland compositor, apart from
// the toolkit's, with the globals its registry listed when it was made.
// Events are read without ever waiting for the compositor, except in a
// round trip, so that nothing here can hold up the event loop.
//
// Every proxy made on it must be destroyed before it closes, by close() or
// as it is destroyed: its owner keeps it as its first member.
//
// GUI thread only.
class ClientConnection {
public:
    // Connects to `displayName`, as WAYLAND_DISPLAY names a compositor, and
    // lists its globals; with an empty name nothing is connected.
    explicit ClientConnection(const QByteArray &displayName);
    ~ClientConnection();

    ClientConnection(const ClientConnection &) = delete;
    ClientConnection &operator=(const ClientConnection &) = delete;

    // False when it could not be made, once it broke and once closed.
    bool isConnected() const { return !m_broken && m_display != nullptr; }
    // Why it is not, in English, for the log; empty while it is.
    const QString &failureReason() const { return m_failureReason; }

    // The first global of `interface` listed at `version` or later, bound
    // at `version`; null where the compositor lists none.
    template <typename Proxy>
    Proxy *bind(const wl_interface &interface, std::uint32_t version)
    {
        return static_cast<Proxy *>(bindGlobal(interface, version));
    }

    // Waits until the compositor has handled every request sent so far, and
    // handles the events that came meanwhile. False once it broke.
    bool roundtrip();
    // Sends the requests made so far without waiting. False once it broke.
    bool flush();
    // Handles every event that has come, without waiting, and sends the
    // requests that handling them made. False once it broke.
    bool dispatch();
    // From now on dispatch() also runs whenever the event loop finds the
    // connection readable, and `afterEvents` after it, told whether the
    // connection still stands.
    void dispatchWhenReadable(std::function<void(bool connected)> afterEvents);

    // Ends the connection, as when it broke; every proxy made on it must be
    // gone. `reason` is what failureReason() says from then on.
    void close(const QString &reason);

private:
    struct Global {
        QByteArray interface;
        std::uint32_t name = 0;
        std::uint32_t version = 0;
    };

    static void addGlobal(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
                          std::uint32_t version);
    void *bindGlobal(const wl_interface &interface, std::uint32_t version);
    // Every call that fails on a broken connection comes here.
    bool stands(int result);

    QString m_failureReason;
    wl_display *m_display = nullptr;
    wl_registry *m_registry = nullptr;
    std::vector<Global> m_globals;
    std::unique_ptr<QSocketNotifier> m_readable;
    bool m_broken = false;
};

} // namespace quillfern::platform::wayland
