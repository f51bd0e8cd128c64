#pragma once

#include <QString>

#include <cstdint>

namespace quillfern::platform::backlight {

// Sets a backlight on this process's behalf, for when the process may not
// write the device itself. It answers later, if at all: the caller never waits.
class SessionBacklight {
public:
    virtual ~SessionBacklight() = default;
    // `device` is the backlight's name in the sysfs backlight class.
    virtual void setBrightness(const QString &device, std::uint32_t value) = 0;
};

} // namespace quillfern::platform::backlight
