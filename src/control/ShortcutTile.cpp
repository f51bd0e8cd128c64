#include "control/ShortcutTile.h"

#include "control/VirtualKey.h"
#include "protocol/HiddenCharacters.h"

#include <algorithm>
#include <array>

namespace quillfern::control {

namespace {

struct TileModifier {
    std::uint64_t flag;
    std::uint16_t key;
};

// In the order they go down, which is the order desktops name them in.
constexpr std::array<TileModifier, 4> tileModifiers = {{
    {EventFlags::control, VirtualKey::control},
    {EventFlags::alternate, VirtualKey::option},
    {EventFlags::shift, VirtualKey::shift},
    {EventFlags::command, VirtualKey::command},
}};

bool isModifierKey(std::uint16_t key)
{
    switch (key) {
    case VirtualKey::command:
    case VirtualKey::rightCommand:
    case VirtualKey::shift:
    case VirtualKey::rightShift:
    case VirtualKey::option:
    case VirtualKey::rightOption:
    case VirtualKey::control:
    case VirtualKey::rightControl:
    case VirtualKey::capsLock:
    case VirtualKey::function:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<QString> acceptedTileName(const QString &name)
{
    const QString trimmed = name.trimmed();
    // A line break or a direction mark in a name would let it break the
    // phone's layout or pass for another tile's name.
    if (trimmed.isEmpty() || trimmed.size() > ShortcutTileLimits::nameLength || protocol::holdsHiddenCharacter(trimmed))
        return std::nullopt;
    return trimmed;
}

bool isAcceptedTileChord(const TileChord &chord)
{
    return (chord.modifiers & ~ShortcutTileLimits::modifiers) == 0 && chord.key < ShortcutTileLimits::keys
           && !isModifierKey(chord.key);
}

Chord chordOf(const TileChord &chord)
{
    Chord played{{}, chord.modifiers, ChordKey::fixed(chord.key)};
    for (const TileModifier &modifier : tileModifiers) {
        if (chord.modifiers & modifier.flag)
            played.modifiers.push_back(modifier.key);
    }
    return played;
}

} // namespace quillfern::control
