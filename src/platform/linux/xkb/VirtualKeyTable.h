#pragma once

#include "platform/linux/xkb/EvdevKeycode.h"

#include <linux/input-event-codes.h>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace quillfern::platform::xkb {

struct VirtualKeyCode {
    std::uint16_t virtualKey;
    std::uint16_t evdevCode;
};

// The one table from the protocol's virtual key codes to Linux evdev key
// codes; every backend translates through it. It holds every key of an Apple
// extended keyboard (ANSI, ISO and JIS variants), by the key's position: the
// evdev code is the key that sits at the same place on a PC keyboard, as the
// kernel reports it for an Apple keyboard.
// Laid out by hand, several keys to a line.
// clang-format off
inline constexpr VirtualKeyCode virtualKeyCodes[] = {
    // Letters
    {0x00, KEY_A}, {0x0B, KEY_B}, {0x08, KEY_C}, {0x02, KEY_D}, {0x0E, KEY_E},
    {0x03, KEY_F}, {0x05, KEY_G}, {0x04, KEY_H}, {0x22, KEY_I}, {0x26, KEY_J},
    {0x28, KEY_K}, {0x25, KEY_L}, {0x2E, KEY_M}, {0x2D, KEY_N}, {0x1F, KEY_O},
    {0x23, KEY_P}, {0x0C, KEY_Q}, {0x0F, KEY_R}, {0x01, KEY_S}, {0x11, KEY_T},
    {0x20, KEY_U}, {0x09, KEY_V}, {0x0D, KEY_W}, {0x07, KEY_X}, {0x10, KEY_Y},
    {0x06, KEY_Z},
    // Digits
    {0x1D, KEY_0}, {0x12, KEY_1}, {0x13, KEY_2}, {0x14, KEY_3}, {0x15, KEY_4},
    {0x17, KEY_5}, {0x16, KEY_6}, {0x1A, KEY_7}, {0x1C, KEY_8}, {0x19, KEY_9},
    // Punctuation
    {0x18, KEY_EQUAL}, {0x1B, KEY_MINUS}, {0x1E, KEY_RIGHTBRACE}, {0x21, KEY_LEFTBRACE},
    {0x27, KEY_APOSTROPHE}, {0x29, KEY_SEMICOLON}, {0x2A, KEY_BACKSLASH}, {0x2B, KEY_COMMA},
    {0x2C, KEY_SLASH}, {0x2F, KEY_DOT}, {0x32, KEY_GRAVE},
    // Editing and whitespace
    {0x24, KEY_ENTER}, {0x30, KEY_TAB}, {0x31, KEY_SPACE}, {0x33, KEY_BACKSPACE},
    {0x35, KEY_ESC}, {0x75, KEY_DELETE},
    // Modifiers, left and right
    {0x37, KEY_LEFTMETA}, {0x36, KEY_RIGHTMETA}, {0x38, KEY_LEFTSHIFT}, {0x3C, KEY_RIGHTSHIFT},
    {0x3A, KEY_LEFTALT}, {0x3D, KEY_RIGHTALT}, {0x3B, KEY_LEFTCTRL}, {0x3E, KEY_RIGHTCTRL},
    {0x39, KEY_CAPSLOCK},
    // The Fn key never leaves a PC keyboard's firmware; KEY_FN is above the X
    // keycode range, so X cannot type it while a uinput device could.
    {0x3F, KEY_FN},
    // Function keys
    {0x7A, KEY_F1}, {0x78, KEY_F2}, {0x63, KEY_F3}, {0x76, KEY_F4}, {0x60, KEY_F5},
    {0x61, KEY_F6}, {0x62, KEY_F7}, {0x64, KEY_F8}, {0x65, KEY_F9}, {0x6D, KEY_F10},
    {0x67, KEY_F11}, {0x6F, KEY_F12}, {0x69, KEY_F13}, {0x6B, KEY_F14}, {0x71, KEY_F15},
    {0x6A, KEY_F16}, {0x40, KEY_F17}, {0x4F, KEY_F18}, {0x50, KEY_F19}, {0x5A, KEY_F20},
    // Navigation. Help sits where Insert is and sends the USB Insert usage.
    {0x72, KEY_INSERT}, {0x73, KEY_HOME}, {0x77, KEY_END}, {0x74, KEY_PAGEUP},
    {0x79, KEY_PAGEDOWN}, {0x7B, KEY_LEFT}, {0x7C, KEY_RIGHT}, {0x7D, KEY_DOWN},
    {0x7E, KEY_UP},
    // Keypad. Clear sits where Num Lock is and sends the USB "Num Lock and
    // Clear" usage.
    {0x52, KEY_KP0}, {0x53, KEY_KP1}, {0x54, KEY_KP2}, {0x55, KEY_KP3}, {0x56, KEY_KP4},
    {0x57, KEY_KP5}, {0x58, KEY_KP6}, {0x59, KEY_KP7}, {0x5B, KEY_KP8}, {0x5C, KEY_KP9},
    {0x41, KEY_KPDOT}, {0x43, KEY_KPASTERISK}, {0x45, KEY_KPPLUS}, {0x4B, KEY_KPSLASH},
    {0x4E, KEY_KPMINUS}, {0x51, KEY_KPEQUAL}, {0x4C, KEY_KPENTER}, {0x47, KEY_NUMLOCK},
    // ISO: the extra key beside the left Shift. The ANSI grave key keeps KEY_GRAVE.
    {0x0A, KEY_102ND},
    // JIS. Kana and Eisu send the USB LANG1 and LANG2 usages, which the kernel
    // reports as the Korean Hangul and Hanja keys.
    {0x5D, KEY_YEN}, {0x5E, KEY_RO}, {0x5F, KEY_KPJPCOMMA}, {0x68, KEY_HANGEUL},
    {0x66, KEY_HANJA},
    // The PC keyboard's menu key, which the phone also knows.
    {0x6E, KEY_COMPOSE},
    // Print Screen, which no Apple keyboard has (its F13 sits there), on a
    // code Apple leaves unused: 0x46, the key's USB usage too.
    {0x46, KEY_SYSRQ},
    // Media keys that the phone sends as ordinary virtual keys.
    {0x48, KEY_VOLUMEUP}, {0x49, KEY_VOLUMEDOWN}, {0x4A, KEY_MUTE},
};
// clang-format on

namespace detail {

constexpr std::size_t virtualKeyCount = 0x80;

// Zero stands for "no key": it is KEY_RESERVED, which no key ever sends.
// Built at compile time, so a virtual key listed twice stops the build.
constexpr std::array<std::uint16_t, virtualKeyCount> evdevByVirtualKey = [] {
    std::array<std::uint16_t, virtualKeyCount> lookup{};
    for (const VirtualKeyCode &pair : virtualKeyCodes) {
        if (lookup[pair.virtualKey] != KEY_RESERVED) {
            throw std::logic_error("virtual key listed twice");
        }
        lookup[pair.virtualKey] = pair.evdevCode;
    }
    return lookup;
}();

} // namespace detail

constexpr std::optional<std::uint16_t> evdevCodeForVirtualKey(std::uint16_t virtualKey)
{
    if (virtualKey >= detail::virtualKeyCount || detail::evdevByVirtualKey[virtualKey] == KEY_RESERVED) {
        return std::nullopt;
    }
    return detail::evdevByVirtualKey[virtualKey];
}

// The key as xkbcommon numbers it; it may lie beyond the X keycode range.
constexpr std::optional<xkb_keycode_t> keycodeForVirtualKey(std::uint16_t virtualKey)
{
    const std::optional<std::uint16_t> evdev = evdevCodeForVirtualKey(virtualKey);
    if (!evdev) {
        return std::nullopt;
    }
    return *evdev + evdevKeycodeOffset;
}

// The virtual key at the place of a key that xkbcommon (and X) numbers so,
// as a key pressed at this desktop is recorded for a phone to press again;
// nothing for a key no Apple keyboard has.
constexpr std::optional<std::uint16_t> virtualKeyForKeycode(xkb_keycode_t keycode)
{
    for (const VirtualKeyCode &pair : virtualKeyCodes) {
        if (pair.evdevCode + evdevKeycodeOffset == keycode) {
            return pair.virtualKey;
        }
    }
    return std::nullopt;
}

} // namespace quillfern::platform::xkb
