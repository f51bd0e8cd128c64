#pragma once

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
};

// Exact, case-sensitive match against the wire names.
std::optional<InputType> inputTypeFromName(std::string_view name);

// The wire name; empty for a value outside the enumeration (e.g. a bad cast).
std::string_view inputTypeName(InputType type);

} // namespace quillfern::protocol
