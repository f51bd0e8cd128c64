#pragma once

#include "control/ShortcutProfile.h"
#include "control/VirtualKey.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace quillfern::control {

// A chord the user recorded by pressing it: the modifiers held (a mask of
// EventFlags) and the one key pressed with them, a virtual key code. The
// key is kept by its place on the keyboard rather than by what it types, so
// the tile presses what the user pressed.
struct TileChord {
    std::uint64_t modifiers = 0;
    std::uint16_t key = 0;

    friend bool operator==(const TileChord &, const TileChord &) = default;
};

// A shortcut the user made in the panel, which phones show and can press
// but never make or change.
struct ShortcutTile {
    // Stable across edits, so a phone showing an older list presses the tile
    // it showed or nothing, never a tile that took its place.
    std::int64_t id = 0;
    QString name;
    TileChord chord;

    friend bool operator==(const ShortcutTile &, const ShortcutTile &) = default;
};

namespace ShortcutTileLimits {
// What fits on a phone's Shortcuts tab and keeps the reply small.
inline constexpr std::size_t tiles = 24;
// In characters; enough for "Open the terminal in a new window".
inline constexpr qsizetype nameLength = 40;
// The modifiers a tile may hold.
inline constexpr std::uint64_t modifiers =
    EventFlags::control | EventFlags::alternate | EventFlags::shift | EventFlags::command;
// Virtual key codes run below this.
inline constexpr std::uint16_t keys = 0x80;
// Ids run from 1 to below this, which every phone's number holds exactly.
inline constexpr std::int64_t ids = std::int64_t{1} << 31;
} // namespace ShortcutTileLimits

// The name as kept, trimmed; nothing when it is empty, too long or holds a
// control character.
std::optional<QString> acceptedTileName(const QString &name);
// A chord with only known modifiers and a key that is not itself one.
bool isAcceptedTileChord(const TileChord &chord);
// What the chord poster plays for the tile.
Chord chordOf(const TileChord &chord);

} // namespace quillfern::control
