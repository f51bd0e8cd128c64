#include "protocol/InputType.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace quillfern::protocol {
namespace {

// The wire contract, in ordinal order, written out independently of the code.
constexpr std::array<std::string_view, 58> wireNames = {
    "move",
    "click",
    "rightClick",
    "doubleClick",
    "scroll",
    "dragStart",
    "dragEnd",
    "keystroke",
    "keyCode",
    "cmdTab",
    "cmdTabRelease",
    "missionControl",
    "spotlight",
    "cmdCopy",
    "cmdPaste",
    "cmdClose",
    "cmdNewTab",
    "cmdQuit",
    "cmdSelectAll",
    "toggleDock",
    "toggleDisplay",
    "volumeUp",
    "volumeDown",
    "brightnessUp",
    "brightnessDown",
    "playPause",
    "next",
    "previous",
    "stop",
    "requestMediaState",
    "setVolume",
    "setBrightness",
    "scrollEnd",
    "ping",
    "appVersion",
    // Power actions and links.
    "requestPowerActions",
    "lockScreen",
    "suspend",
    "restart",
    "powerOff",
    "logOut",
    "openLink",
    // Now playing.
    "requestNowPlaying",
    "choosePlayer",
    "playerPlay",
    "playerPause",
    "playerPlayPause",
    "playerNext",
    "playerPrevious",
    "playerSeek",
    "playerSetVolume",
    "requestArtwork",
    // Held keys and the presenter.
    "keyDown",
    "keyUp",
    "presenterPointer",
    "presenterPointerEnd",
    "requestShortcuts",
    "pressTile",
};

TEST(InputType, EveryOrdinalMapsToItsWireNameBothWays)
{
    // Must hold before the loop, which only visits the names listed here and would not notice a
    // type beyond them.
    ASSERT_EQ(inputTypeCount, wireNames.size());
    for (std::size_t ordinal = 0; ordinal < wireNames.size(); ++ordinal) {
        const auto type = static_cast<InputType>(ordinal);
        EXPECT_EQ(inputTypeName(type), wireNames[ordinal]) << "ordinal " << ordinal;
        EXPECT_EQ(inputTypeFromName(wireNames[ordinal]), type) << wireNames[ordinal];
    }
}

TEST(InputType, NamesMatchExactly)
{
    for (const std::string_view name :
         {"", "Move", "MOVE", "move ", " move", "cmdtab", "keycode", "pingx", "pin", "appversion"})
        EXPECT_EQ(inputTypeFromName(name), std::nullopt) << '"' << name << '"';
    // The explicit length of 5 keeps the NUL in the view; without it the name would be plain
    // "move" and match.
    EXPECT_EQ(inputTypeFromName(std::string_view("move\0", 5)), std::nullopt);
}

// The compile-time check of every table keyed by type.
TEST(InputType, FirstMisplacedRowFindsSwappedAndMissingRows)
{
    struct Row {
        InputType type;
    };
    constexpr std::array<Row, 3> inOrder = {{{InputType::move}, {InputType::click}, {InputType::rightClick}}};
    constexpr std::array<Row, 3> swapped = {{{InputType::move}, {InputType::rightClick}, {InputType::click}}};
    // The row left out is value-initialised to 0, which is move. The array thus holds move,
    // rightClick, move, and goes wrong at index 1.
    constexpr std::array<Row, 3> rowMissing = {{{InputType::move}, {InputType::rightClick}}};
    constexpr std::array<Row, 3> shiftedByOne = {
        {{InputType::click}, {InputType::rightClick}, {InputType::doubleClick}}};

    // 3 is the array's size, meaning no row is misplaced.
    EXPECT_EQ(firstMisplacedRow(inOrder), 3u);
    EXPECT_EQ(firstMisplacedRow(swapped), 1u);
    EXPECT_EQ(firstMisplacedRow(rowMissing), 1u);
    EXPECT_EQ(firstMisplacedRow(shiftedByOne), 0u);
}

TEST(InputType, ValueOutsideTheEnumerationHasNoName)
{
    // The last ordinal is 34, so the list's size, 35, is the first value without a name.
    EXPECT_TRUE(inputTypeName(static_cast<InputType>(wireNames.size())).empty());
    EXPECT_TRUE(inputTypeName(static_cast<InputType>(255)).empty());
}

} // namespace
} // namespace quillfern::protocol
