#pragma once

#include "control/EventServices.h"
#include "control/PresenterPointer.h"

#include <QByteArray>

#include <memory>

namespace quillfern::platform::presenter {

// Picks how the presenter's dot is drawn, once, at start: on X11 a window of
// its own; on Wayland (`waylandDisplay` names the compositor) a layer-shell
// surface where the compositor offers one, else the desktop's pointer moved
// through `events`, which must outlive the result.
std::unique_ptr<control::PresenterPointer> createPresenterPointer(const QByteArray &waylandDisplay,
                                                                  control::EventServices &events);

} // namespace quillfern::platform::presenter
