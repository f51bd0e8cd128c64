#pragma once

namespace quillfern::control {

// Levels are on the scale 0.0 to 1.0. A level that cannot be read is 0.5.

class OutputVolume {
public:
    virtual ~OutputVolume() = default;
    virtual void setOutputVolume(float level) = 0;
    virtual float outputVolume() = 0;
};

class DisplayBrightness {
public:
    virtual ~DisplayBrightness() = default;
    virtual void setDisplayBrightness(float level) = 0;
    virtual float displayBrightness() = 0;
};

class DisplayPower {
public:
    virtual ~DisplayPower() = default;
    // Puts the display to sleep when it is awake, wakes it when it sleeps.
    virtual void toggleDisplaySleep() = 0;
};

} // namespace quillfern::control
