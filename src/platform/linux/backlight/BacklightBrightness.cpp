#include "platform/linux/backlight/BacklightBrightness.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quillfern::platform::backlight {

namespace {

constexpr float unknownLevel = 0.5f;

} // namespace

BacklightBrightness::BacklightBrightness(SessionBacklight &session, QString classDirectory)
    : m_session(session)
    , m_classDirectory(std::move(classDirectory))
{
}

void BacklightBrightness::setDisplayBrightness(float level)
{
    const std::optional<SysfsBacklight> &backlight = device();
    if (!backlight) {
        return;
    }
    const std::optional<std::uint32_t> max = backlight->maxBrightness();
    if (!max) {
        return;
    }
    const double scaled = std::round(static_cast<double>(level) * *max);
    const auto brightness = static_cast<std::uint32_t>(std::clamp(scaled, 0.0, static_cast<double>(*max)));
    if (backlight->write(brightness) == SysfsBacklight::WriteResult::notPermitted) {
        m_session.setBrightness(backlight->name(), brightness);
    }
}

float BacklightBrightness::displayBrightness()
{
    const std::optional<SysfsBacklight> &backlight = device();
    if (!backlight) {
        return unknownLevel;
    }
    const std::optional<SysfsBacklight::Reading> reading = backlight->read();
    if (!reading) {
        return unknownLevel;
    }
    return static_cast<float>(reading->brightness) / static_cast<float>(reading->maxBrightness);
}

const std::optional<SysfsBacklight> &BacklightBrightness::device()
{
    if (!m_searched) {
        m_device = SysfsBacklight::choose(m_classDirectory);
        m_searched = true;
    }
    return m_device;
}

} // namespace quillfern::platform::backlight
