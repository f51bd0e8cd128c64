#pragma once

#include <QDBusConnection>

namespace quillfern::platform::portal {

// The version of the remote-desktop interface the desktop's portal offers on
// `bus`, or 0 when no portal offers one. Asked once at start, and waits at
// most a few seconds: the bus may have to start the portal first.
unsigned readRemoteDesktopPortalVersion(const QDBusConnection &bus);

} // namespace quillfern::platform::portal
