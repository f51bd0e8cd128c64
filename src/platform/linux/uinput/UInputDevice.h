#pragma once

#include "platform/linux/uinput/EventDevice.h"

#include <QString>

namespace quillfern::platform::uinput {

// The virtual keyboard and mouse, "Quillfern virtual input", that the kernel
// makes on /dev/uinput: the desktop reads it like any other input device.
// It is removed when this object goes.
class UInputDevice final : public EventDevice {
public:
    static constexpr const char *defaultPath = "/dev/uinput";

    // Opens `path` and makes the device there; the failure text names the
    // path and what went wrong.
    static DeviceOpening create(const QString &path = QString::fromLatin1(defaultPath));

    ~UInputDevice() override;

    UInputDevice(const UInputDevice &) = delete;
    UInputDevice &operator=(const UInputDevice &) = delete;

    int descriptor() const override { return m_descriptor; }

private:
    explicit UInputDevice(int descriptor);

    int m_descriptor;
};

} // namespace quillfern::platform::uinput
