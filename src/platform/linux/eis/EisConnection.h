#pragma once

#include "control/Clock.h"
#include "platform/linux/eis/CompositorKeymap.h"
#include "platform/linux/portal/EisInput.h"

#include <QSocketNotifier>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

struct ei;
struct ei_device;
struct ei_event;
struct ei_ping;

namespace quillfern::platform::eis {

// A sender's conversation with the compositor's EIS server, over libei: it
// binds the seat for a pointer, its buttons, scrolling and a keyboard,
// starts emulating on each device the compositor resumes, and sends each
// call as one frame stamped with the monotonic clock. The keymap of the
// compositor's keyboard goes to `keymap`, which must outlive this object.
//
// Calls go out while the compositor's devices take input, no faster than a
// fast mouse reports: mutter passes every frame on to the focused client at
// once, and a client sent a burst of thousands (a phone's backlog arriving
// in one go) lost the pointer and every motion after it. Within that pace
// they go at once; `clock` tells when a burst is over. A ping after them
// tells when the compositor has taken them all, which is what a paste waits
// for; calls beyond a window of unconfirmed ones wait for its pong. Either
// way, a phone faster than the compositor fills this queue, within the
// session's bound, rather than the socket. Lives on the GUI thread.
class EisConnection final : public portal::EisInput {
    Q_OBJECT

public:
    // Enough to keep the compositor busy between two pongs, and few enough
    // to stay far below what a socket buffers.
    static constexpr std::size_t maxCallsUnconfirmed = 256;
    // A thousand frames a second at most, as from a mouse polled at 1 kHz.
    static constexpr std::size_t framesPerBurst = 5;
    static constexpr std::chrono::milliseconds burstInterval{5};

    // `clock` must outlive this object.
    EisConnection(CompositorKeymap &keymap, const control::Clock &clock, QObject *parent = nullptr);
    ~EisConnection() override;

    EisConnection(const EisConnection &) = delete;
    EisConnection &operator=(const EisConnection &) = delete;

    bool connectTo(int fd) override;
    void disconnect() override;
    void send(const portal::InputCall &call, control::PhoneId phone) override;
    std::size_t callsUnconfirmed() const override { return m_waiting.size() + (m_sent - m_confirmed); }
    const portal::WaitingCalls &waitingCalls() const override { return m_waiting; }
    void dropWaitingCalls(control::PhoneId phone) override;
    void dropWaitingCalls() override;
    const std::bitset<KEY_CNT> &keysDown() const override { return m_keysDown; }

private:
    struct Device {
        ei_device *device;
        bool resumed = false;
    };

    void dispatch();
    // False once the compositor ended the conversation.
    bool handle(ei_event *event);
    void addDevice(ei_device *device);
    void removeDevice(ei_device *device);
    void resume(ei_device *device, bool resumed);
    void takeKeymap(ei_device *device);
    void confirm(struct ei_ping *ping);
    // The resumed device that takes the call; null when none does yet.
    ei_device *deviceFor(const portal::InputCall &call) const;
    void sendWaiting();
    void emitCall(const portal::InputCall &call, ei_device *device);
    void askForConfirmation();
    void tellIfConfirmed();
    void tearDown();

    // Whether the current burst has room for another frame; when it has
    // not, the timer is set for the next burst.
    bool burstHasRoom();

    CompositorKeymap &m_keymap;
    const control::Clock &m_clock;
    QTimer m_nextBurst;
    control::Clock::TimePoint m_burstStart;
    std::size_t m_burstFrames = 0;
    ei *m_ei = nullptr;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::vector<Device> m_devices;
    // The keyboard whose keymap is in use.
    ei_device *m_keyboard = nullptr;
    std::uint32_t m_sequence = 0;
    portal::WaitingCalls m_waiting{std::numeric_limits<std::size_t>::max()};
    // Calls sent, and how many of them the compositor confirmed.
    std::uint64_t m_sent = 0;
    std::uint64_t m_confirmed = 0;
    // The ping in flight, and how many calls had been sent when it left.
    struct ei_ping *m_ping = nullptr;
    std::uint64_t m_sentBeforePing = 0;
    std::bitset<KEY_CNT> m_keysDown;
};

} // namespace quillfern::platform::eis
