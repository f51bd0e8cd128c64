#pragma once

#include "control/PresenterPointer.h"
#include "platform/linux/wayland/ClientConnection.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

struct wl_buffer;
struct wl_compositor;
struct wl_shm;
struct wl_surface;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;

namespace quillfern::platform::presenter {

// The presenter's dot on a Wayland compositor that offers the layer shell
// (kwin, wlroots compositors), on a connection of its own: a small surface
// on the overlay layer, above full-screen windows, with an empty input
// region and no keyboard interactivity, so that it takes neither clicks nor
// the focus. The compositor puts it on the output the user last used. It is
// made when the dot is shown and destroyed when it goes.
//
// GUI thread only; events are read whenever the event loop finds the
// connection readable, and during the round trips of a show.
class LayerShellPresenterDot final : public control::PresenterPointer {
public:
    // Connects to `displayName`, as WAYLAND_DISPLAY names a compositor.
    explicit LayerShellPresenterDot(const QByteArray &displayName);
    ~LayerShellPresenterDot() override;

    LayerShellPresenterDot(const LayerShellPresenterDot &) = delete;
    LayerShellPresenterDot &operator=(const LayerShellPresenterDot &) = delete;

    // Whether the connection is up and the compositor offers all it needs.
    bool isAvailable() const { return m_layerShell != nullptr; }
    // Why it is not, in English, for the log; empty while it is.
    const QString &failureReason() const { return m_failureReason; }

    void showAt(control::Point where) override;
    void hide() override;
    // Whether the compositor took the dot's surface and it is up now.
    bool isShown() const { return m_layerSurface != nullptr; }

    // What the compositor's events come to.
    void configured(std::uint32_t serial, std::uint32_t width, std::uint32_t height);
    void closed();

private:
    bool makeBuffer();
    bool mapSurface();
    void placeDot();
    // Destroys every proxy and closes the connection, for `reason`.
    void disconnect(const QString &reason);

    // First, so that it closes after every proxy made on it is gone.
    wayland::ClientConnection m_connection;
    QString m_failureReason;
    wl_compositor *m_compositor = nullptr;
    wl_shm *m_shm = nullptr;
    zwlr_layer_shell_v1 *m_layerShell = nullptr;
    wl_buffer *m_buffer = nullptr;
    wl_surface *m_surface = nullptr;
    zwlr_layer_surface_v1 *m_layerSurface = nullptr;
    // The output's size in surface coordinates, as the compositor said when
    // the surface first covered all of it; zero until then.
    std::uint32_t m_outputWidth = 0;
    std::uint32_t m_outputHeight = 0;
    // A configure came that the next commit answers.
    std::uint32_t m_pendingSerial = 0;
    bool m_hasPendingSerial = false;
    control::Point m_where;
};

} // namespace quillfern::platform::presenter
