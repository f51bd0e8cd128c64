#pragma once

#include "platform/linux/backlight/SessionBacklight.h"

#include <QDBusConnection>

namespace quillfern::platform::backlight {

// Asks logind, which lets the user of the active session set its backlights
// without write access to sysfs.
class LogindBacklight : public SessionBacklight {
public:
    // `bus` is where logind runs: the system bus outside of tests.
    explicit LogindBacklight(QDBusConnection bus);

    void setBrightness(const QString &device, std::uint32_t value) override;

private:
    QDBusConnection m_bus;
};

} // namespace quillfern::platform::backlight
