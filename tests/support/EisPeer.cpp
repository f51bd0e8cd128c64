#include "EisPeer.h"

#include <libeis.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

namespace quillfern::testing {

namespace {

QString pressOrRelease(bool press)
{
    return press ? QStringLiteral("press") : QStringLiteral("release");
}

// The keymap of `layout` as text in a file that can be mapped, as a
// compositor hands out its own.
int keymapFile(const char *layout, std::size_t &size)
{
    xkb_context *context = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    const xkb_rule_names names{nullptr, nullptr, layout, nullptr, nullptr};
    xkb_keymap *keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char *text = keymap != nullptr ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    int fd = -1;
    if (text != nullptr) {
        size = std::strlen(text) + 1;
        fd = ::memfd_create("keymap", MFD_CLOEXEC);
        if (fd >= 0 && ::write(fd, text, size) != static_cast<ssize_t>(size)) {
            ::close(fd);
            fd = -1;
        }
    }
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return fd;
}

} // namespace

EisPeer::EisPeer(const char *layout, bool resumed)
    : m_layout(layout)
    , m_resumeOnAdd(resumed)
    , m_eis(eis_new(this))
{
    eis_setup_backend_fd(m_eis);
    m_readable = std::make_unique<QSocketNotifier>(eis_get_fd(m_eis), QSocketNotifier::Read);
    connect(m_readable.get(), &QSocketNotifier::activated, this, &EisPeer::dispatch);
}

EisPeer::~EisPeer()
{
    m_readable.reset();
    for (eis_device *device : {m_pointer, m_keyboard}) {
        if (device != nullptr) {
            eis_device_unref(device);
        }
    }
    if (m_client != nullptr) {
        eis_client_unref(m_client);
    }
    eis_unref(m_eis);
}

int EisPeer::newClientSocket()
{
    return eis_backend_fd_add_client(m_eis);
}

void EisPeer::resumeDevices()
{
    for (eis_device *device : {m_pointer, m_keyboard}) {
        if (device != nullptr) {
            eis_device_resume(device);
        }
    }
}

void EisPeer::disconnectClient()
{
    if (m_client != nullptr) {
        eis_client_disconnect(m_client);
    }
}

void EisPeer::dispatch()
{
    eis_dispatch(m_eis);
    while (eis_event *event = eis_get_event(m_eis)) {
        handle(event);
        eis_event_unref(event);
    }
}

void EisPeer::handle(eis_event *event)
{
    switch (eis_event_get_type(event)) {
    case EIS_EVENT_CLIENT_CONNECT: {
        m_client = eis_client_ref(eis_event_get_client(event));
        eis_client_connect(m_client);
        eis_seat *seat = eis_client_new_seat(m_client, "seat0");
        for (const auto capability :
             {EIS_DEVICE_CAP_POINTER, EIS_DEVICE_CAP_BUTTON, EIS_DEVICE_CAP_SCROLL, EIS_DEVICE_CAP_KEYBOARD}) {
            eis_seat_configure_capability(seat, capability);
        }
        eis_seat_add(seat);
        eis_seat_unref(seat);
        break;
    }
    case EIS_EVENT_SEAT_BIND:
        if (m_pointer == nullptr && eis_event_seat_has_capability(event, EIS_DEVICE_CAP_POINTER)
            && eis_event_seat_has_capability(event, EIS_DEVICE_CAP_KEYBOARD)) {
            addDevices(eis_event_get_seat(event));
        }
        break;
    case EIS_EVENT_DEVICE_START_EMULATING:
        ++m_emulating;
        break;
    case EIS_EVENT_DEVICE_STOP_EMULATING:
        --m_emulating;
        break;
    case EIS_EVENT_POINTER_MOTION:
        m_received
            << QStringLiteral("motion %1 %2").arg(eis_event_pointer_get_dx(event)).arg(eis_event_pointer_get_dy(event));
        break;
    case EIS_EVENT_BUTTON_BUTTON:
        m_received << QStringLiteral("button %1 %2")
                          .arg(eis_event_button_get_button(event))
                          .arg(pressOrRelease(eis_event_button_get_is_press(event)));
        break;
    case EIS_EVENT_SCROLL_DELTA:
        m_received
            << QStringLiteral("scroll %1 %2").arg(eis_event_scroll_get_dx(event)).arg(eis_event_scroll_get_dy(event));
        break;
    case EIS_EVENT_SCROLL_STOP:
        m_received << QStringLiteral("scroll stop");
        break;
    case EIS_EVENT_KEYBOARD_KEY:
        m_received << QStringLiteral("key %1 %2")
                          .arg(eis_event_keyboard_get_key(event))
                          .arg(pressOrRelease(eis_event_keyboard_get_key_is_press(event)));
        break;
    default:
        break;
    }
}

void EisPeer::addDevices(eis_seat *seat)
{
    m_pointer = eis_seat_new_device(seat);
    eis_device_configure_type(m_pointer, EIS_DEVICE_TYPE_VIRTUAL);
    eis_device_configure_name(m_pointer, "virtual pointer");
    for (const auto capability : {EIS_DEVICE_CAP_POINTER, EIS_DEVICE_CAP_BUTTON, EIS_DEVICE_CAP_SCROLL}) {
        eis_device_configure_capability(m_pointer, capability);
    }
    eis_device_add(m_pointer);
    m_keyboard = addKeyboard(seat);
    if (m_resumeOnAdd) {
        resumeDevices();
    }
}

eis_device *EisPeer::addKeyboard(eis_seat *seat)
{
    eis_device *keyboard = eis_seat_new_device(seat);
    eis_device_configure_type(keyboard, EIS_DEVICE_TYPE_VIRTUAL);
    eis_device_configure_name(keyboard, "virtual keyboard");
    eis_device_configure_capability(keyboard, EIS_DEVICE_CAP_KEYBOARD);
    std::size_t size = 0;
    const int fd = keymapFile(m_layout, size);
    if (fd >= 0) {
        eis_keymap *keymap = eis_device_new_keymap(keyboard, EIS_KEYMAP_TYPE_XKB, fd, size);
        eis_keymap_add(keymap);
        eis_keymap_unref(keymap);
        ::close(fd);
    }
    eis_device_add(keyboard);
    return keyboard;
}

} // namespace quillfern::testing
