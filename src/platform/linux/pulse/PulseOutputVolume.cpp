/*
 * Reads and sets the default sink's volume through two short requests on one PulseContext. Both
 * public methods first look the sink up; setting then sends a second request to the index found.
 * Results come back through callbacks that write into the caller's locals, which works because
 * run() does not return while a callback may still come.
 */
#include "platform/linux/pulse/PulseOutputVolume.h"

#include <QLoggingCategory>

#include <pulse/introspect.h>
#include <pulse/volume.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace quillfern::platform::pulse {

namespace {

Q_LOGGING_CATEGORY(volumeLog, "quillfern.pulse")

// The server resolves this name to whichever sink is the default when the
// request arrives, so a change of default needs no tracking here.
constexpr char defaultSinkName[] = "@DEFAULT_SINK@";

constexpr float unknownLevel = 0.5f;

struct SinkVolume {
    std::uint32_t index;
    pa_cvolume volume;
};

// Called once with the sink and once more to end the list. The ending call must leave the stored
// value alone, and without a usable sink the optional stays empty.
void takeSinkVolume(pa_context *, const pa_sink_info *info, int endOfList, void *userdata)
{
    // The list ends with a call without info; a negative end means the sink
    // does not exist.
    if (endOfList != 0 || info == nullptr || pa_cvolume_valid(&info->volume) == 0) {
        return;
    }
    *static_cast<std::optional<SinkVolume> *>(userdata) = SinkVolume{info->index, info->volume};
}

void takeSuccess(pa_context *, int success, void *userdata)
{
    *static_cast<bool *>(userdata) = success != 0;
}

// Level 0.5 gives 0.5 * 65536 = 32768. The clamp comes before the cast because a negative double
// has no defined value as an unsigned integer: -0.2 becomes 0.
pa_volume_t volumeForLevel(float level)
{
    const double volume = std::round(static_cast<double>(level) * PA_VOLUME_NORM);
    return static_cast<pa_volume_t>(std::clamp(volume, 0.0, static_cast<double>(PA_VOLUME_UI_MAX)));
}

std::optional<SinkVolume> defaultSink(PulseContext &context)
{
    std::optional<SinkVolume> sink;
    const bool answered = context.run([&sink](pa_context *c) {
        return pa_context_get_sink_info_by_name(c, defaultSinkName, &takeSinkVolume, &sink);
    });
    if (!answered) {
        return std::nullopt;
    }
    return sink;
}

} // namespace

PulseOutputVolume::PulseOutputVolume(PulseSettings settings)
    : m_context(std::move(settings))
{
}

void PulseOutputVolume::setOutputVolume(float level)
{
    const std::optional<SinkVolume> sink = defaultSink(m_context);
    if (!sink) {
        return;
    }
    pa_cvolume volume;
    // The channel count must suit the sink, which is why it is read first; each channel gets the
    // same volume.
    pa_cvolume_set(&volume, sink->volume.channels, volumeForLevel(level));
    bool accepted = false;
    const bool answered = m_context.run([&](pa_context *c) {
        return pa_context_set_sink_volume_by_index(c, sink->index, &volume, &takeSuccess, &accepted);
    });
    // Silent when no answer came, as run() logs that case where it warrants a warning.
    if (answered && !accepted) {
        qCWarning(volumeLog, "the sound server refused the volume of sink %u", sink->index);
    }
}

float PulseOutputVolume::outputVolume()
{
    const std::optional<SinkVolume> sink = defaultSink(m_context);
    if (!sink) {
        return unknownLevel;
    }
    // Channels at different volumes are averaged: 32768 and 65536 give 49152, which is level 0.75.
    return static_cast<float>(pa_cvolume_avg(&sink->volume)) / PA_VOLUME_NORM;
}

} // namespace quillfern::platform::pulse
