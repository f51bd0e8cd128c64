#pragma once

#include <cstdint>

namespace quillfern::control {

// Names one connected phone, as its link does.
using PhoneId = std::uint64_t;
// Links number their phones from 1; input of the desktop's own making, which
// no phone sent, carries this.
inline constexpr PhoneId noPhone = 0;

} // namespace quillfern::control
