#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace quillfern::control {

// The lowest virtual key code (0..127) whose key types `character`, compared
// case-insensitively, where `textOf` tells what a key types without
// modifiers.
std::optional<std::uint16_t> lowestKeyCodeTyping(const QString &character,
                                                 const std::function<QString(std::uint16_t)> &textOf);

} // namespace quillfern::control
