#pragma once

#include "control/KeyboardLayout.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quillfern::control {

// The lowest virtual key code (0..127) whose key types `character` without
// modifiers in the current layout, compared case-insensitively.
std::optional<std::uint16_t> keyCodeForCharacter(KeyboardLayout &layout, const QString &character);

} // namespace quillfern::control
