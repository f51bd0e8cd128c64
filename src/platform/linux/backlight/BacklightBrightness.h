#pragma once

#include "control/SystemServices.h"
#include "platform/linux/backlight/SessionBacklight.h"
#include "platform/linux/backlight/SysfsBacklight.h"

#include <QString>

#include <optional>

namespace quillfern::platform::backlight {

// The built-in panel's backlight. The device is chosen on first use and kept
// for the life of this object, and so is finding none: a desktop without a
// backlight does not grow one, and looking again on every slider step would
// only cost time.
class BacklightBrightness : public control::DisplayBrightness {
public:
    static constexpr char defaultClassDirectory[] = "/sys/class/backlight";

    // `session` sets the device when this process may not write it.
    explicit BacklightBrightness(SessionBacklight &session,
                                 QString classDirectory = QString::fromLatin1(defaultClassDirectory));

    void setDisplayBrightness(float level) override;
    float displayBrightness() override;

private:
    const std::optional<SysfsBacklight> &device();

    SessionBacklight &m_session;
    const QString m_classDirectory;
    bool m_searched = false;
    std::optional<SysfsBacklight> m_device;
};

} // namespace quillfern::platform::backlight
