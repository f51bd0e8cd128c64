#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace quillfern::platform::uinput {

// An open file that takes the kernel's input records (struct input_event),
// such as a uinput device. It owns the descriptor.
class EventDevice {
public:
    virtual ~EventDevice() = default;

    virtual int descriptor() const = 0;
};

// A device just opened, or why none could be.
struct DeviceOpening {
    std::unique_ptr<EventDevice> device;
    QString failure;
};

// Makes a fresh device each time it is called.
using EventDeviceOpener = std::function<DeviceOpening()>;

} // namespace quillfern::platform::uinput
