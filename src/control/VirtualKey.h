#pragma once

#include <cstdint>

namespace quillfern::control {

// Virtual key codes as the phone sends them in "keyCode" events: the codes of
// an Apple extended keyboard. Backends translate them to their own key codes.
namespace VirtualKey {
inline constexpr std::uint16_t ansiA = 0;
inline constexpr std::uint16_t ansiD = 2;
inline constexpr std::uint16_t ansiC = 8;
inline constexpr std::uint16_t ansiV = 9;
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t rightCommand = 54;
inline constexpr std::uint16_t command = 55;
inline constexpr std::uint16_t shift = 56;
inline constexpr std::uint16_t capsLock = 57;
inline constexpr std::uint16_t option = 58;
inline constexpr std::uint16_t control = 59;
inline constexpr std::uint16_t rightShift = 60;
inline constexpr std::uint16_t rightOption = 61;
inline constexpr std::uint16_t rightControl = 62;
inline constexpr std::uint16_t function = 63;
inline constexpr std::uint16_t upArrow = 126;
} // namespace VirtualKey

// Modifier masks carried by key events. A backend makes sure the named
// modifiers are down while the key is pressed.
namespace EventFlags {
inline constexpr std::uint64_t none = 0;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t alternate = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
} // namespace EventFlags

} // namespace quillfern::control
