#include "protocol/InputType.h"

#include <algorithm>

namespace quillfern::protocol {

namespace {

struct InputTypeRow {
    InputType type;
    std::string_view name;
};

// The wire name of each type, one row per type in the order of InputType.
constexpr std::array<InputTypeRow, inputTypeCount> inputTypeRows = {{
    {InputType::move, "move"},
    {InputType::click, "click"},
    {InputType::rightClick, "rightClick"},
    {InputType::doubleClick, "doubleClick"},
    {InputType::scroll, "scroll"},
    {InputType::dragStart, "dragStart"},
    {InputType::dragEnd, "dragEnd"},
    {InputType::keystroke, "keystroke"},
    {InputType::keyCode, "keyCode"},
    {InputType::cmdTab, "cmdTab"},
    {InputType::cmdTabRelease, "cmdTabRelease"},
    {InputType::missionControl, "missionControl"},
    {InputType::spotlight, "spotlight"},
    {InputType::cmdCopy, "cmdCopy"},
    {InputType::cmdPaste, "cmdPaste"},
    {InputType::cmdClose, "cmdClose"},
    {InputType::cmdNewTab, "cmdNewTab"},
    {InputType::cmdQuit, "cmdQuit"},
    {InputType::cmdSelectAll, "cmdSelectAll"},
    {InputType::toggleDock, "toggleDock"},
    {InputType::toggleDisplay, "toggleDisplay"},
    {InputType::volumeUp, "volumeUp"},
    {InputType::volumeDown, "volumeDown"},
    {InputType::brightnessUp, "brightnessUp"},
    {InputType::brightnessDown, "brightnessDown"},
    {InputType::playPause, "playPause"},
    {InputType::next, "next"},
    {InputType::previous, "previous"},
    {InputType::stop, "stop"},
    {InputType::requestMediaState, "requestMediaState"},
    {InputType::setVolume, "setVolume"},
    {InputType::setBrightness, "setBrightness"},
    {InputType::scrollEnd, "scrollEnd"},
    {InputType::ping, "ping"},
    {InputType::appVersion, "appVersion"},
    {InputType::requestPowerActions, "requestPowerActions"},
    {InputType::lockScreen, "lockScreen"},
    {InputType::suspend, "suspend"},
    {InputType::restart, "restart"},
    {InputType::powerOff, "powerOff"},
    {InputType::logOut, "logOut"},
    {InputType::openLink, "openLink"},
    {InputType::requestNowPlaying, "requestNowPlaying"},
    {InputType::choosePlayer, "choosePlayer"},
    {InputType::playerPlay, "playerPlay"},
    {InputType::playerPause, "playerPause"},
    {InputType::playerPlayPause, "playerPlayPause"},
    {InputType::playerNext, "playerNext"},
    {InputType::playerPrevious, "playerPrevious"},
    {InputType::playerSeek, "playerSeek"},
    {InputType::playerSetVolume, "playerSetVolume"},
    {InputType::requestArtwork, "requestArtwork"},
    {InputType::keyDown, "keyDown"},
    {InputType::keyUp, "keyUp"},
    {InputType::presenterPointer, "presenterPointer"},
    {InputType::presenterPointerEnd, "presenterPointerEnd"},
    {InputType::requestShortcuts, "requestShortcuts"},
    {InputType::pressTile, "pressTile"},
}};

static_assert(firstMisplacedRow(inputTypeRows) == inputTypeRows.size(),
              "every InputType needs one wire name, in the row at its ordinal");

} // namespace

std::optional<InputType> inputTypeFromName(std::string_view name)
{
    const auto found = std::find_if(inputTypeRows.begin(), inputTypeRows.end(),
                                    [name](const InputTypeRow &row) { return row.name == name; });
    if (found == inputTypeRows.end())
        return std::nullopt;
    return found->type;
}

std::string_view inputTypeName(InputType type)
{
    const auto ordinal = static_cast<std::size_t>(type);
    if (ordinal >= inputTypeRows.size())
        return {};
    return inputTypeRows[ordinal].name;
}

} // namespace quillfern::protocol
