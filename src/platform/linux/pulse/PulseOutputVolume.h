#pragma once

#include "control/SystemServices.h"
#include "platform/linux/pulse/PulseContext.h"

namespace quillfern::platform::pulse {

// The volume of the sound server's default sink, through the PulseAudio
// protocol, which PipeWire's pulse server speaks too. Levels above 1.0 are
// the boost that volume controls offer up to PA_VOLUME_UI_MAX; that is the
// highest level set, and a sink boosted further by other means reads above it.
class PulseOutputVolume : public control::OutputVolume {
public:
    explicit PulseOutputVolume(PulseSettings settings = {});

    void setOutputVolume(float level) override;
    float outputVolume() override;

private:
    PulseContext m_context;
};

} // namespace quillfern::platform::pulse
