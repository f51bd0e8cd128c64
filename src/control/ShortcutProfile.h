#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace quillfern::control {

// The key a chord presses: either a fixed virtual key, or the key that types a
// character in the user's current layout.
struct ChordKey {
    std::optional<std::uint16_t> virtualKey;
    QString character;
    // Used when no key of the current layout types `character`.
    std::optional<std::uint16_t> fallbackVirtualKey;

    static ChordKey fixed(std::uint16_t key) { return {key, {}, {}}; }
    static ChordKey typing(QString character, std::optional<std::uint16_t> fallback = {})
    {
        return {{}, std::move(character), fallback};
    }
};

// Modifiers go down in order without flags, the key goes down and up with
// `flags`, then the modifiers come up in reverse order.
struct Chord {
    std::vector<std::uint16_t> modifiers;
    std::uint64_t flags = 0;
    ChordKey key;
};

// The keys that play the phone's shortcuts on this desktop. The phone was
// designed for a keyboard whose Command key edits; on Linux that is Control.
struct ShortcutProfile {
    // Held down across repeated switcher presses until released.
    std::uint16_t switcherHeldKey = 0;
    std::uint64_t switcherFlags = 0;
    std::uint16_t switcherKey = 0;

    Chord search;
    Chord overview;
    Chord showDesktop;
    Chord copy;
    Chord paste;
    Chord close;
    Chord newTab;
    Chord quit;
    Chord selectAll;

    // What the desktop calls the key of kVK_Command, for the phone's key of
    // it: Plasma says Meta, the other desktops Super.
    QString superKeyName;

    // Reproduces the original keyboard's chords key for key.
    static ShortcutProfile original();
    // The conventions of Linux desktops; `currentDesktop` is the value of
    // XDG_CURRENT_DESKTOP, which picks the overview chord.
    static ShortcutProfile linuxDesktop(const QString &currentDesktop);
};

} // namespace quillfern::control
