#pragma once

#include "platform/linux/uinput/EventDevice.h"

#include <QString>

#include <linux/input.h>

#include <cstdint>
#include <memory>
#include <span>

namespace quillfern::platform::uinput {

// Writes input records to the device that `openDevice` makes, which it opens
// at once. A device that has gone away is made anew once per write; when that
// fails too, or the device refuses input for any other reason, the writer
// stops for good and says why.
class EventDeviceWriter {
public:
    enum class Outcome : std::uint8_t {
        written,
        // The records went to a device made anew for them: whatever the old
        // one held down was let go of when it went.
        writtenToNewDevice,
        failed,
    };

    explicit EventDeviceWriter(EventDeviceOpener openDevice);

    bool canInjectInput() const { return m_device != nullptr; }
    // Why input cannot be injected; empty while it can.
    const QString &failureReason() const { return m_failureReason; }

    Outcome write(std::span<const input_event> records);

private:
    // Writes all the records; the error number of the failure, or 0.
    int writeAll(std::span<const input_event> records);
    bool reopen();
    void stop(const QString &reason);

    EventDeviceOpener m_openDevice;
    std::unique_ptr<EventDevice> m_device;
    QString m_failureReason;
};

} // namespace quillfern::platform::uinput
