#include "protocol/InputType.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace quillfern::protocol {

namespace {

// Indexed by ordinal.
constexpr std::array<std::string_view, 35> inputTypeNames = {
    "move",           "click",          "rightClick",    "doubleClick",
    "scroll",         "dragStart",      "dragEnd",       "keystroke",
    "keyCode",        "cmdTab",         "cmdTabRelease", "missionControl",
    "spotlight",      "cmdCopy",        "cmdPaste",      "cmdClose",
    "cmdNewTab",      "cmdQuit",        "cmdSelectAll",  "toggleDock",
    "toggleDisplay",  "volumeUp",       "volumeDown",    "brightnessUp",
    "brightnessDown", "playPause",      "next",          "previous",
    "stop",           "requestMediaState", "setVolume",  "setBrightness",
    "scrollEnd",      "ping",           "appVersion",
};

static_assert(inputTypeNames.size() == static_cast<std::size_t>(InputType::appVersion) + 1,
              "every InputType needs exactly one wire name");

} // namespace

std::optional<InputType> inputTypeFromName(std::string_view name)
{
    const auto found = std::find(inputTypeNames.begin(), inputTypeNames.end(), name);
    if (found == inputTypeNames.end())
        return std::nullopt;
    return static_cast<InputType>(found - inputTypeNames.begin());
}

std::string_view inputTypeName(InputType type)
{
    const auto ordinal = static_cast<std::size_t>(type);
    if (ordinal >= inputTypeNames.size())
        return {};
    return inputTypeNames[ordinal];
}

} // namespace quillfern::protocol
