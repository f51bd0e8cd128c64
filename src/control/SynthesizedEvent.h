#pragma once

#include "control/Geometry.h"

#include <QString>

#include <cstdint>
#include <variant>

namespace quillfern::control {

enum class MouseEventType : std::uint8_t {
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
};

enum class MouseButton : std::uint8_t {
    left = 0,
    right = 1,
};

// The media keys of the protocol, numbered as the phone's platform numbers them.
enum class MediaKey : std::uint8_t {
    soundUp = 0,
    soundDown = 1,
    brightnessUp = 2,
    brightnessDown = 3,
    play = 16,
    next = 17,
    previous = 18,
};

namespace ScrollPhase {
inline constexpr std::int64_t none = 0;
inline constexpr std::int64_t began = 1;
inline constexpr std::int64_t changed = 2;
inline constexpr std::int64_t ended = 4;
} // namespace ScrollPhase

struct KeyboardEvent {
    std::uint16_t virtualKey = 0;
    bool keyDown = false;
    std::uint64_t flags = 0;

    friend bool operator==(const KeyboardEvent &, const KeyboardEvent &) = default;
};

struct MouseEvent {
    MouseEventType type = MouseEventType::mouseMoved;
    Point position;
    MouseButton button = MouseButton::left;
    // 1 for a single click, 2 for the second click of a double click; 0 when unset.
    std::int64_t clickState = 0;

    friend bool operator==(const MouseEvent &, const MouseEvent &) = default;
};

// Amounts in pixels; the backend turns them into whatever its wheel speaks.
struct ScrollWheelEvent {
    std::int32_t vertical = 0;
    std::int32_t horizontal = 0;
    std::int64_t phase = ScrollPhase::none;

    friend bool operator==(const ScrollWheelEvent &, const ScrollWheelEvent &) = default;
};

// Text typed as the user's keyboard would type it, every character pressed and
// released in order. Linux has no key event that carries text, so the
// down-and-up pair of a text key collapses into this one event.
struct TextEvent {
    QString text;

    friend bool operator==(const TextEvent &, const TextEvent &) = default;
};

struct MediaKeyEvent {
    MediaKey key = MediaKey::play;
    bool keyDown = false;

    friend bool operator==(const MediaKeyEvent &, const MediaKeyEvent &) = default;
};

using SynthesizedEvent = std::variant<KeyboardEvent, MouseEvent, ScrollWheelEvent, TextEvent, MediaKeyEvent>;

} // namespace quillfern::control
