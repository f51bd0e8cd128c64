#pragma once

namespace quillfern::control {

// Copy and paste in the frontmost application, each confirmed to the phone
// with a reply of its own.
class ClipboardCommands {
public:
    virtual ~ClipboardCommands() = default;
    virtual void copy() = 0;
    virtual void paste() = 0;
};

} // namespace quillfern::control
