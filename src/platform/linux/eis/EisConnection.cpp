#include "platform/linux/eis/EisConnection.h"

#include <QLoggingCategory>

#include <libei.h>

#include <algorithm>
#include <array>

#include <sys/mman.h>

namespace quillfern::platform::eis {

namespace {

Q_LOGGING_CATEGORY(eisLog, "quillfern.eis")

using Method = portal::InputCall::Method;

// The capability that takes each call, in the order of InputCall::Method.
constexpr std::array<ei_device_capability, 5> capabilityOf{
    EI_DEVICE_CAP_POINTER, EI_DEVICE_CAP_BUTTON, EI_DEVICE_CAP_SCROLL, EI_DEVICE_CAP_SCROLL, EI_DEVICE_CAP_KEYBOARD,
};

void logFromLibei(ei *, ei_log_priority priority, const char *message, ei_log_context *)
{
    if (priority >= EI_LOG_PRIORITY_WARNING) {
        qCWarning(eisLog, "libei: %s", message);
    } else {
        qCDebug(eisLog, "libei: %s", message);
    }
}

} // namespace

EisConnection::EisConnection(CompositorKeymap &keymap, const control::Clock &clock, QObject *parent)
    : EisInput(parent)
    , m_keymap(keymap)
    , m_clock(clock)
{
    m_nextBurst.setSingleShot(true);
    m_nextBurst.setTimerType(Qt::PreciseTimer);
    connect(&m_nextBurst, &QTimer::timeout, this, &EisConnection::sendWaiting);
}

EisConnection::~EisConnection()
{
    tearDown();
}

bool EisConnection::connectTo(int fd)
{
    tearDown();
    m_ei = ei_new_sender(this);
    ei_configure_name(m_ei, "Quillfern");
    ei_log_set_handler(m_ei, logFromLibei);
    const int status = ei_setup_backend_fd(m_ei, fd);
    if (status < 0) {
        qCWarning(eisLog, "libei cannot speak on the EIS socket: %s", strerror(-status));
        tearDown();
        return false;
    }
    m_readable = std::make_unique<QSocketNotifier>(ei_get_fd(m_ei), QSocketNotifier::Read);
    connect(m_readable.get(), &QSocketNotifier::activated, this, &EisConnection::dispatch);
    return true;
}

void EisConnection::disconnect()
{
    tearDown();
}

void EisConnection::send(const portal::InputCall &call, control::PhoneId phone)
{
    if (m_ei == nullptr) {
        return;
    }
    m_waiting.push(phone, call);
    sendWaiting();
}

void EisConnection::dropWaitingCalls(control::PhoneId phone)
{
    m_waiting.drop(phone);
    tellIfConfirmed();
}

void EisConnection::dropWaitingCalls()
{
    m_waiting.clear();
    tellIfConfirmed();
}

void EisConnection::dispatch()
{
    ei_dispatch(m_ei);
    bool connected = true;
    while (ei_event *event = ei_get_event(m_ei)) {
        connected = handle(event) && connected;
        ei_event_unref(event);
    }
    if (!connected) {
        qCWarning(eisLog, "the compositor ended the EIS connection");
        // Whoever is told still sees what was kept, and so what never
        // reached the desktop.
        emit lost();
        tearDown();
    }
}

bool EisConnection::handle(ei_event *event)
{
    switch (ei_event_get_type(event)) {
    case EI_EVENT_DISCONNECT:
        return false;
    case EI_EVENT_SEAT_ADDED:
        ei_seat_bind_capabilities(ei_event_get_seat(event), EI_DEVICE_CAP_POINTER, EI_DEVICE_CAP_BUTTON,
                                  EI_DEVICE_CAP_SCROLL, EI_DEVICE_CAP_KEYBOARD, nullptr);
        break;
    case EI_EVENT_DEVICE_ADDED:
        addDevice(ei_event_get_device(event));
        break;
    case EI_EVENT_DEVICE_REMOVED:
        removeDevice(ei_event_get_device(event));
        break;
    case EI_EVENT_DEVICE_RESUMED:
        resume(ei_event_get_device(event), true);
        break;
    case EI_EVENT_DEVICE_PAUSED:
        resume(ei_event_get_device(event), false);
        break;
    case EI_EVENT_KEYBOARD_MODIFIERS:
        if (ei_event_get_device(event) == m_keyboard) {
            m_keymap.setKeyboardState(
                {ei_event_keyboard_get_xkb_mods_depressed(event), ei_event_keyboard_get_xkb_mods_latched(event),
                 ei_event_keyboard_get_xkb_mods_locked(event), ei_event_keyboard_get_xkb_group(event)});
        }
        break;
    case EI_EVENT_PONG:
        confirm(ei_event_pong_get_ping(event));
        break;
    default:
        break;
    }
    return true;
}

void EisConnection::addDevice(ei_device *device)
{
    qCDebug(eisLog, "the compositor added \"%s\" (pointer %d, absolute %d, button %d, scroll %d, keyboard %d)",
            ei_device_get_name(device), ei_device_has_capability(device, EI_DEVICE_CAP_POINTER),
            ei_device_has_capability(device, EI_DEVICE_CAP_POINTER_ABSOLUTE),
            ei_device_has_capability(device, EI_DEVICE_CAP_BUTTON),
            ei_device_has_capability(device, EI_DEVICE_CAP_SCROLL),
            ei_device_has_capability(device, EI_DEVICE_CAP_KEYBOARD));
    m_devices.push_back({ei_device_ref(device)});
    if (ei_device_has_capability(device, EI_DEVICE_CAP_KEYBOARD) && m_keyboard == nullptr) {
        takeKeymap(device);
    }
}

void EisConnection::removeDevice(ei_device *device)
{
    const auto removed = std::find_if(m_devices.begin(), m_devices.end(),
                                      [device](const Device &each) { return each.device == device; });
    if (removed == m_devices.end()) {
        return;
    }
    if (device == m_keyboard) {
        m_keyboard = nullptr;
        m_keymap.forget();
    }
    ei_device_unref(removed->device);
    m_devices.erase(removed);
}

void EisConnection::resume(ei_device *device, bool resumed)
{
    for (Device &each : m_devices) {
        if (each.device == device) {
            each.resumed = resumed;
        }
    }
    if (resumed) {
        ei_device_start_emulating(device, ++m_sequence);
        sendWaiting();
    }
}

void EisConnection::takeKeymap(ei_device *device)
{
    m_keyboard = device;
    ei_keymap *keymap = ei_device_keyboard_get_keymap(device);
    if (keymap == nullptr || ei_keymap_get_type(keymap) != EI_KEYMAP_TYPE_XKB) {
        qCInfo(eisLog, "the compositor's EIS keyboard has no keymap: text is typed on the guessed layout");
        return;
    }
    const std::size_t size = ei_keymap_get_size(keymap);
    void *text = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, ei_keymap_get_fd(keymap), 0);
    if (text == MAP_FAILED) {
        qCWarning(eisLog, "the keymap of the compositor's EIS keyboard cannot be read: %s", strerror(errno));
        return;
    }
    if (m_keymap.take({static_cast<const char *>(text), size})) {
        qCInfo(eisLog, "text is typed with the keymap of the compositor's EIS keyboard");
    }
    ::munmap(text, size);
}

void EisConnection::confirm(struct ei_ping *ping)
{
    if (ping != m_ping) {
        return;
    }
    ei_ping_unref(m_ping);
    m_ping = nullptr;
    m_confirmed = m_sentBeforePing;
    sendWaiting();
    if (m_sent > m_confirmed) {
        askForConfirmation();
    }
    tellIfConfirmed();
}

ei_device *EisConnection::deviceFor(const portal::InputCall &call) const
{
    const ei_device_capability capability = capabilityOf.at(static_cast<std::size_t>(call.method));
    const auto device = std::find_if(m_devices.cbegin(), m_devices.cend(), [capability](const Device &each) {
        return each.resumed && ei_device_has_capability(each.device, capability);
    });
    return device == m_devices.cend() ? nullptr : device->device;
}

void EisConnection::sendWaiting()
{
    const std::uint64_t sentBefore = m_sent;
    while (!m_waiting.isEmpty() && m_sent - m_confirmed < maxCallsUnconfirmed) {
        ei_device *device = deviceFor(m_waiting.front().item);
        if (device == nullptr || !burstHasRoom()) {
            break;
        }
        emitCall(m_waiting.front().item, device);
        m_waiting.popFront();
    }
    if (m_sent != sentBefore) {
        askForConfirmation();
    }
}

bool EisConnection::burstHasRoom()
{
    const control::Clock::TimePoint now = m_clock.now();
    if (now - m_burstStart >= burstInterval) {
        m_burstStart = now;
        m_burstFrames = 0;
    }
    if (m_burstFrames < framesPerBurst) {
        ++m_burstFrames;
        return true;
    }
    if (!m_nextBurst.isActive()) {
        m_nextBurst.start(std::chrono::ceil<std::chrono::milliseconds>(m_burstStart + burstInterval - now));
    }
    return false;
}

void EisConnection::emitCall(const portal::InputCall &call, ei_device *device)
{
    switch (call.method) {
    case Method::pointerMotion:
        ei_device_pointer_motion(device, call.first, call.second);
        break;
    case Method::pointerAxis:
        ei_device_scroll_delta(device, call.first, call.second);
        break;
    case Method::pointerAxisEnd:
        ei_device_scroll_stop(device, true, true);
        break;
    case Method::pointerButton:
    case Method::keyboardKeycode: {
        const auto change = call.keyChange();
        if (call.method == Method::pointerButton) {
            ei_device_button_button(device, change->code, change->down);
        } else {
            ei_device_keyboard_key(device, change->code, change->down);
        }
        m_keysDown.set(change->code, change->down);
        break;
    }
    }
    ei_device_frame(device, ei_now(m_ei));
    ++m_sent;
}

void EisConnection::askForConfirmation()
{
    if (m_ping != nullptr) {
        return;
    }
    m_ping = ei_new_ping(m_ei);
    m_sentBeforePing = m_sent;
    ei_ping(m_ping);
}

void EisConnection::tellIfConfirmed()
{
    if (callsUnconfirmed() == 0) {
        emit callsConfirmed();
    }
}

void EisConnection::tearDown()
{
    m_readable.reset();
    m_nextBurst.stop();
    if (m_ping != nullptr) {
        ei_ping_unref(m_ping);
        m_ping = nullptr;
    }
    for (const Device &each : m_devices) {
        ei_device_unref(each.device);
    }
    m_devices.clear();
    m_keyboard = nullptr;
    m_keymap.forget();
    if (m_ei != nullptr) {
        m_ei = ei_unref(m_ei);
    }
    m_waiting.clear();
    m_sent = 0;
    m_confirmed = 0;
    m_sentBeforePing = 0;
    m_keysDown.reset();
}

} // namespace quillfern::platform::eis
