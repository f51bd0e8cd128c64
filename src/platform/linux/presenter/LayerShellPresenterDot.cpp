#include "platform/linux/presenter/LayerShellPresenterDot.h"

#include "platform/linux/presenter/PresenterDotImage.h"
#include "platform/linux/presenter/PresenterDotPlacement.h"

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <QImage>

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace quillfern::platform::presenter {

namespace {

void configure(void *data, zwlr_layer_surface_v1 *, std::uint32_t serial, std::uint32_t width, std::uint32_t height)
{
    static_cast<LayerShellPresenterDot *>(data)->configured(serial, width, height);
}

void close(void *data, zwlr_layer_surface_v1 *)
{
    static_cast<LayerShellPresenterDot *>(data)->closed();
}

constexpr zwlr_layer_surface_v1_listener layerSurfaceListener{configure, close};

constexpr std::uint32_t allEdges = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM
                                   | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
constexpr std::uint32_t topLeft = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT;

} // namespace

LayerShellPresenterDot::LayerShellPresenterDot(const QByteArray &displayName)
    : m_connection(displayName)
{
    if (!m_connection.isConnected()) {
        m_failureReason = m_connection.failureReason();
        return;
    }
    // Version 4 lets the buffer be damaged in its own pixels.
    m_compositor = m_connection.bind<wl_compositor>(wl_compositor_interface, 4);
    m_shm = m_connection.bind<wl_shm>(wl_shm_interface, 1);
    m_layerShell = m_connection.bind<zwlr_layer_shell_v1>(zwlr_layer_shell_v1_interface, 1);
    if (m_layerShell == nullptr || m_compositor == nullptr || m_shm == nullptr) {
        disconnect(QStringLiteral("the compositor offers no layer shell"));
        return;
    }
    if (!makeBuffer()) {
        disconnect(QStringLiteral("cannot share the dot's pixels with the compositor"));
        return;
    }
    m_connection.dispatchWhenReadable([this](bool connected) {
        if (!connected) {
            disconnect(m_connection.failureReason());
        } else if (m_hasPendingSerial && m_layerSurface != nullptr) {
            // A configure of the mapped dot asks for an answer before long.
            placeDot();
        }
    });
}

LayerShellPresenterDot::~LayerShellPresenterDot()
{
    disconnect(QString());
}

void LayerShellPresenterDot::showAt(control::Point where)
{
    if (!isAvailable()) {
        return;
    }
    m_where = where;
    if (m_layerSurface == nullptr && !mapSurface()) {
        return;
    }
    placeDot();
}

void LayerShellPresenterDot::hide()
{
    if (m_layerSurface == nullptr) {
        return;
    }
    zwlr_layer_surface_v1_destroy(std::exchange(m_layerSurface, nullptr));
    wl_surface_destroy(std::exchange(m_surface, nullptr));
    m_hasPendingSerial = false;
    m_connection.flush();
}

void LayerShellPresenterDot::configured(std::uint32_t serial, std::uint32_t width, std::uint32_t height)
{
    if (m_outputWidth == 0) {
        m_outputWidth = width;
        m_outputHeight = height;
    }
    m_pendingSerial = serial;
    m_hasPendingSerial = true;
}

void LayerShellPresenterDot::closed()
{
    hide();
}

bool LayerShellPresenterDot::makeBuffer()
{
    const QImage dot = presenterDotImage(presenterDotDiameter);
    const int stride = dot.bytesPerLine();
    const std::size_t size = static_cast<std::size_t>(stride) * dot.height();
    const int fd = memfd_create("quillfern-presenter-dot", MFD_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    void *pixels = MAP_FAILED;
    if (ftruncate(fd, static_cast<off_t>(size)) == 0) {
        pixels = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (pixels == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    // Premultiplied ARGB in native order is what wl_shm calls ARGB8888.
    std::memcpy(pixels, dot.constBits(), size);
    munmap(pixels, size);
    wl_shm_pool *pool = wl_shm_create_pool(m_shm, fd, static_cast<std::int32_t>(size));
    m_buffer = wl_shm_pool_create_buffer(pool, 0, dot.width(), dot.height(), stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    ::close(fd);
    return m_buffer != nullptr;
}

// The first configure of a surface anchored to every edge tells the size of
// the output it is on, which is what the phone's fractions are of.
bool LayerShellPresenterDot::mapSurface()
{
    m_surface = wl_compositor_create_surface(m_compositor);
    wl_region *nothing = wl_compositor_create_region(m_compositor);
    wl_surface_set_input_region(m_surface, nothing);
    wl_region_destroy(nothing);
    m_layerSurface = zwlr_layer_shell_v1_get_layer_surface(m_layerShell, m_surface, nullptr,
                                                           ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "quillfern-presenter");
    zwlr_layer_surface_v1_add_listener(m_layerSurface, &layerSurfaceListener, this);
    zwlr_layer_surface_v1_set_keyboard_interactivity(m_layerSurface, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    zwlr_layer_surface_v1_set_exclusive_zone(m_layerSurface, -1);
    zwlr_layer_surface_v1_set_anchor(m_layerSurface, allEdges);
    zwlr_layer_surface_v1_set_size(m_layerSurface, 0, 0);
    m_outputWidth = 0;
    m_outputHeight = 0;
    wl_surface_commit(m_surface);
    if (!m_connection.roundtrip()) {
        disconnect(m_connection.failureReason());
        return false;
    }
    if (m_layerSurface == nullptr || m_outputWidth == 0 || m_outputHeight == 0) {
        hide();
        return false;
    }
    zwlr_layer_surface_v1_set_anchor(m_layerSurface, topLeft);
    zwlr_layer_surface_v1_set_size(m_layerSurface, presenterDotDiameter, presenterDotDiameter);
    wl_surface_attach(m_surface, m_buffer, 0, 0);
    wl_surface_damage_buffer(m_surface, 0, 0, presenterDotDiameter, presenterDotDiameter);
    return true;
}

void LayerShellPresenterDot::placeDot()
{
    zwlr_layer_surface_v1_set_margin(m_layerSurface, presenterDotOffset(m_where.y, static_cast<int>(m_outputHeight)), 0,
                                     0, presenterDotOffset(m_where.x, static_cast<int>(m_outputWidth)));
    if (m_hasPendingSerial) {
        zwlr_layer_surface_v1_ack_configure(m_layerSurface, m_pendingSerial);
        m_hasPendingSerial = false;
    }
    wl_surface_commit(m_surface);
    if (!m_connection.flush()) {
        disconnect(m_connection.failureReason());
    }
}

void LayerShellPresenterDot::disconnect(const QString &reason)
{
    m_failureReason = reason;
    if (m_layerSurface != nullptr) {
        zwlr_layer_surface_v1_destroy(std::exchange(m_layerSurface, nullptr));
    }
    if (m_surface != nullptr) {
        wl_surface_destroy(std::exchange(m_surface, nullptr));
    }
    if (m_buffer != nullptr) {
        wl_buffer_destroy(std::exchange(m_buffer, nullptr));
    }
    if (m_layerShell != nullptr) {
        zwlr_layer_shell_v1_destroy(std::exchange(m_layerShell, nullptr));
    }
    if (m_shm != nullptr) {
        wl_shm_destroy(std::exchange(m_shm, nullptr));
    }
    if (m_compositor != nullptr) {
        wl_compositor_destroy(std::exchange(m_compositor, nullptr));
    }
    m_connection.close(reason);
}

} // namespace quillfern::platform::presenter
