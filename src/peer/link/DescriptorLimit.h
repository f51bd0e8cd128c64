#pragma once

#include <QString>

namespace quillfern::peer {

// Lets the process open as many descriptors as the system allows it rather
// than the soft limit it started with (often 1024), so that a burst of
// connections does not run it out of descriptors. False with `error` set
// when the limit cannot be read or raised.
bool raiseDescriptorLimit(QString *error);

} // namespace quillfern::peer
