#pragma once

#include "control/SystemServices.h"
#include "platform/linux/session/SessionFacts.h"

#include <QDBusConnection>

#include <memory>

namespace quillfern::platform::display {

// Picks how the monitors are put to sleep, once, at start: through the X
// server on an X11 session, else through the desktop's own services on
// `sessionBus`, since only a Wayland compositor may switch its monitors off.
// Chosen apart from the way input goes: a session without any way in still
// sleeps its monitors.
std::unique_ptr<control::DisplayPower> createDisplayPower(const SessionFacts &facts, QDBusConnection sessionBus);

} // namespace quillfern::platform::display
