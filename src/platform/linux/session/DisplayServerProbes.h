#pragma once

#include "platform/linux/session/DesktopSession.h"

namespace quillfern::platform {

// Asks this machine: an XCB connection that opens and closes at once, and
// a look for the Wayland compositor's socket.
DisplayServerProbes systemDisplayServerProbes();

} // namespace quillfern::platform
