#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace quillfern::platform::backlight {

// One device of the sysfs backlight class: a directory with the files
// brightness, max_brightness and type.
class SysfsBacklight {
public:
    struct Reading {
        std::uint32_t brightness;
        std::uint32_t maxBrightness;
    };

    enum class WriteResult { written, notPermitted, failed };

    // The device that drives the built-in panel among those in `classDirectory`
    // (/sys/class/backlight outside of tests), or none. Firmware interfaces
    // know the panel best, platform drivers next, raw registers least; among
    // devices of one type the first name wins, so the choice is stable.
    static std::optional<SysfsBacklight> choose(const QString &classDirectory);

    SysfsBacklight(QString name, QString directory);

    const QString &name() const { return m_name; }

    // None when a file cannot be read or the values make no sense together.
    std::optional<Reading> read() const;
    std::optional<std::uint32_t> maxBrightness() const;
    // notPermitted when this process may not write the device.
    WriteResult write(std::uint32_t brightness) const;

private:
    QString m_name;
    QString m_directory;
};

} // namespace quillfern::platform::backlight
