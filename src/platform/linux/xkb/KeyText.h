#pragma once

#include <QString>

#include <xkbcommon/xkbcommon.h>

namespace quillfern::platform::xkb {

// The text `keycode` types with no modifier held, in the group `state` is in;
// empty when it types nothing (a dead key, a modifier) or has no keysym there.
QString baseLevelText(xkb_state *state, xkb_keycode_t keycode);

} // namespace quillfern::platform::xkb
