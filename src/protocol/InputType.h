#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillfern::protocol {

// What an input message asks the desktop to do. The ordinal of each case is
// part of the wire contract and the text on the wire is the case name itself,
// so cases are only ever appended, never reordered or renamed.
enum class InputType : std::uint8_t {
    move,
    click,
    rightClick,
    doubleClick,
    scroll,
    dragStart,
    dragEnd,
    keystroke,
    keyCode,
    cmdTab,
    cmdTabRelease,
    missionControl,
    spotlight,
    cmdCopy,
    cmdPaste,
    cmdClose,
    cmdNewTab,
    cmdQuit,
    cmdSelectAll,
    toggleDock,
    toggleDisplay,
    volumeUp,
    volumeDown,
    brightnessUp,
    brightnessDown,
    playPause,
    next,
    previous,
    stop,
    requestMediaState,
    setVolume,
    setBrightness,
    scrollEnd,
    ping,
    appVersion,
    // Power actions and links.
    requestPowerActions,
    lockScreen,
    suspend,
    restart,
    powerOff,
    logOut,
    openLink,
    // Now playing: the phone follows the desktop's media players and drives
    // the one it names.
    requestNowPlaying,
    choosePlayer,
    playerPlay,
    playerPause,
    playerPlayPause,
    playerNext,
    playerPrevious,
    playerSeek,
    playerSetVolume,
    requestArtwork,
    // Keys held down across other events: modifiers the phone holds for the
    // next key or click, and keys that repeat while the finger stays on them.
    keyDown,
    keyUp,
    // The dot the audience sees over the slides.
    presenterPointer,
    presenterPointerEnd,
    // What the phone's keyboard shows that only the desktop knows.
    requestShortcuts,
    // Presses one of the user's own shortcut tiles, which only the desktop
    // defines.
    pressTile,
};

// The last case's ordinal plus one: a case appended above moves this to it.
inline constexpr std::size_t inputTypeCount = static_cast<std::size_t>(InputType::pressTile) + 1;

// The ordinal of the first row that does not name the type of its own
// ordinal; the number of rows when each row does. A table with a row per
// InputType, looked up by ordinal, checks itself with it at compile time, so
// that two swapped rows or a missing row do not compile.
template <typename Row, std::size_t size>
consteval std::size_t firstMisplacedRow(const std::array<Row, size> &rows)
{
    for (std::size_t ordinal = 0; ordinal < size; ++ordinal) {
        if (static_cast<std::size_t>(rows[ordinal].type) != ordinal)
            return ordinal;
    }
    return size;
}

// Exact, case-sensitive match against the wire names.
std::optional<InputType> inputTypeFromName(std::string_view name);

// The wire name; empty for a value outside the enumeration (e.g. a bad cast).
std::string_view inputTypeName(InputType type);

} // namespace quillfern::protocol
