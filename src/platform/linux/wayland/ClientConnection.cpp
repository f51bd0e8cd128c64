#include "platform/linux/wayland/ClientConnection.h"

#include <wayland-client.h>

#include <poll.h>

#include <algorithm>
#include <utility>

namespace quillfern::platform::wayland {

namespace {

const QString brokenReason = QStringLiteral("the connection to the Wayland display broke");

void removeGlobal(void *, wl_registry *, std::uint32_t)
{
}

} // namespace

void ClientConnection::addGlobal(void *data, wl_registry *, std::uint32_t name, const char *interface,
                                 std::uint32_t version)
{
    static_cast<ClientConnection *>(data)->m_globals.push_back({QByteArray(interface), name, version});
}

ClientConnection::ClientConnection(const QByteArray &displayName)
{
    if (displayName.isEmpty()) {
        m_failureReason = QStringLiteral("WAYLAND_DISPLAY is not set");
        return;
    }
    m_display = wl_display_connect(displayName.constData());
    if (m_display == nullptr) {
        m_failureReason = QStringLiteral("cannot connect to the Wayland display \u201c%1\u201d")
                              .arg(QString::fromLocal8Bit(displayName));
        return;
    }
    static constexpr wl_registry_listener registryListener{addGlobal, removeGlobal};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &registryListener, this);
    roundtrip();
}

ClientConnection::~ClientConnection()
{
    if (m_display != nullptr) {
        close(QString());
    }
}

void *ClientConnection::bindGlobal(const wl_interface &interface, std::uint32_t version)
{
    if (!isConnected()) {
        return nullptr;
    }
    const auto found = std::find_if(m_globals.cbegin(), m_globals.cend(), [&](const Global &global) {
        return global.interface == interface.name && global.version >= version;
    });
    return found == m_globals.cend() ? nullptr : wl_registry_bind(m_registry, found->name, &interface, version);
}

bool ClientConnection::stands(int result)
{
    if (result < 0 && !m_broken) {
        m_broken = true;
        m_failureReason = brokenReason;
        m_readable.reset();
    }
    return !m_broken;
}

bool ClientConnection::roundtrip()
{
    return isConnected() && stands(wl_display_roundtrip(m_display));
}

bool ClientConnection::flush()
{
    return isConnected() && stands(wl_display_flush(m_display));
}

bool ClientConnection::dispatch()
{
    if (!isConnected()) {
        return false;
    }
    // Events another read left queued are handled before the socket is read.
    while (wl_display_prepare_read(m_display) != 0) {
        if (!stands(wl_display_dispatch_pending(m_display))) {
            return false;
        }
    }
    wl_display_flush(m_display);
    pollfd readable{wl_display_get_fd(m_display), POLLIN, 0};
    if (::poll(&readable, 1, 0) > 0) {
        if (!stands(wl_display_read_events(m_display))) {
            return false;
        }
    } else {
        wl_display_cancel_read(m_display);
    }
    return stands(wl_display_dispatch_pending(m_display)) && flush();
}

void ClientConnection::dispatchWhenReadable(std::function<void(bool connected)> afterEvents)
{
    if (!isConnected()) {
        return;
    }
    m_readable = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
    QObject::connect(m_readable.get(), &QSocketNotifier::activated, m_readable.get(),
                     [this, afterEvents = std::move(afterEvents)] { afterEvents(dispatch()); });
}

void ClientConnection::close(const QString &reason)
{
    m_failureReason = reason;
    m_readable.reset();
    if (m_registry != nullptr) {
        wl_registry_destroy(std::exchange(m_registry, nullptr));
    }
    if (m_display != nullptr) {
        wl_display_disconnect(std::exchange(m_display, nullptr));
    }
    m_globals.clear();
}

} // namespace quillfern::platform::wayland
