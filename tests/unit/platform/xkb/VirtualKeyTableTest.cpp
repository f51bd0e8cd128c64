#include "platform/linux/xkb/VirtualKeyTable.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>

namespace quillfern::platform::xkb {
namespace {

struct TableRow {
    const char *name;
    std::uint16_t virtualKey;
    std::uint16_t evdevCode;
};

class VirtualKeyRowTest : public ::testing::TestWithParam<TableRow> {};

TEST_P(VirtualKeyRowTest, MapsToTheKeyAtTheSamePlace)
{
    const TableRow &row = GetParam();
    EXPECT_EQ(evdevCodeForVirtualKey(row.virtualKey), std::optional<std::uint16_t>(row.evdevCode));
}

// Apple numbers keys in a scattered order, so a row off by one lands on a
// neighbour that a position-ordered table would hide: the rows pick keys
// whose codes are out of sequence.
INSTANTIATE_TEST_SUITE_P(
    Groups, VirtualKeyRowTest,
    ::testing::Values(TableRow{"letterA", 0x00, KEY_A}, TableRow{"letterQ", 0x0C, KEY_Q},
                      TableRow{"letterB", 0x0B, KEY_B}, TableRow{"letterZ", 0x06, KEY_Z},
                      TableRow{"digit1", 0x12, KEY_1}, TableRow{"digit5", 0x17, KEY_5}, TableRow{"digit6", 0x16, KEY_6},
                      TableRow{"digit0", 0x1D, KEY_0}, TableRow{"grave", 0x32, KEY_GRAVE},
                      TableRow{"quote", 0x27, KEY_APOSTROPHE}, TableRow{"rightBracket", 0x1E, KEY_RIGHTBRACE},
                      TableRow{"period", 0x2F, KEY_DOT}, TableRow{"returnKey", 0x24, KEY_ENTER},
                      TableRow{"deleteIsBackspace", 0x33, KEY_BACKSPACE}, TableRow{"forwardDelete", 0x75, KEY_DELETE},
                      TableRow{"escape", 0x35, KEY_ESC}, TableRow{"command", 0x37, KEY_LEFTMETA},
                      TableRow{"rightCommand", 0x36, KEY_RIGHTMETA}, TableRow{"shift", 0x38, KEY_LEFTSHIFT},
                      TableRow{"rightShift", 0x3C, KEY_RIGHTSHIFT}, TableRow{"option", 0x3A, KEY_LEFTALT},
                      TableRow{"rightOption", 0x3D, KEY_RIGHTALT}, TableRow{"control", 0x3B, KEY_LEFTCTRL},
                      TableRow{"rightControl", 0x3E, KEY_RIGHTCTRL}, TableRow{"capsLock", 0x39, KEY_CAPSLOCK},
                      TableRow{"function", 0x3F, KEY_FN}, TableRow{"f1", 0x7A, KEY_F1}, TableRow{"f4", 0x76, KEY_F4},
                      TableRow{"f10", 0x6D, KEY_F10}, TableRow{"f13", 0x69, KEY_F13}, TableRow{"f16", 0x6A, KEY_F16},
                      TableRow{"f17", 0x40, KEY_F17}, TableRow{"f20", 0x5A, KEY_F20},
                      TableRow{"helpIsInsert", 0x72, KEY_INSERT}, TableRow{"pageDown", 0x79, KEY_PAGEDOWN},
                      TableRow{"leftArrow", 0x7B, KEY_LEFT}, TableRow{"upArrow", 0x7E, KEY_UP},
                      TableRow{"keypad0", 0x52, KEY_KP0}, TableRow{"keypad8", 0x5B, KEY_KP8},
                      TableRow{"keypadClearIsNumLock", 0x47, KEY_NUMLOCK}, TableRow{"keypadEnter", 0x4C, KEY_KPENTER},
                      TableRow{"keypadEquals", 0x51, KEY_KPEQUAL}, TableRow{"keypadDecimal", 0x41, KEY_KPDOT},
                      TableRow{"isoSection", 0x0A, KEY_102ND}, TableRow{"jisYen", 0x5D, KEY_YEN},
                      TableRow{"jisUnderscore", 0x5E, KEY_RO}, TableRow{"jisKeypadComma", 0x5F, KEY_KPJPCOMMA},
                      TableRow{"jisKana", 0x68, KEY_HANGEUL}, TableRow{"jisEisu", 0x66, KEY_HANJA},
                      TableRow{"volumeUp", 0x48, KEY_VOLUMEUP}, TableRow{"mute", 0x4A, KEY_MUTE},
                      TableRow{"menu", 0x6E, KEY_COMPOSE}, TableRow{"printScreen", 0x46, KEY_SYSRQ}),
    [](const ::testing::TestParamInfo<TableRow> &info) { return std::string(info.param.name); });

TEST(VirtualKeyTableTest, CodesWithoutAKeyHaveNoEvdevCode)
{
    // Gaps in Apple's numbering, the first code past the table, and the far end.
    for (std::uint16_t virtualKey : {0x34, 0x42, 0x44, 0x4D, 0x6C, 0x70, 0x7F, 0x80, 0x1FF, 0xFFFF}) {
        EXPECT_EQ(evdevCodeForVirtualKey(virtualKey), std::nullopt) << "virtual key " << virtualKey;
    }
}

// Two virtual keys on one evdev code would make one phone key type another's
// character, and no two keys of the keyboard are one key on Linux.
TEST(VirtualKeyTableTest, NoTwoVirtualKeysShareAnEvdevCode)
{
    std::map<std::uint16_t, std::uint16_t> virtualKeyByEvdev;
    for (std::uint32_t virtualKey = 0; virtualKey <= std::numeric_limits<std::uint16_t>::max(); ++virtualKey) {
        const auto evdev = evdevCodeForVirtualKey(static_cast<std::uint16_t>(virtualKey));
        if (!evdev) {
            continue;
        }
        const auto [existing, inserted] = virtualKeyByEvdev.emplace(*evdev, virtualKey);
        EXPECT_TRUE(inserted) << "virtual keys " << existing->second << " and " << virtualKey << " both map to evdev "
                              << *evdev;
    }
    // Letters, digits, 11 punctuation, 6 editing, 10 modifiers, 20 function
    // keys, 9 navigation, 18 keypad, 1 ISO, 5 JIS, menu, 3 media, Print Screen.
    EXPECT_EQ(virtualKeyByEvdev.size(), 26u + 10u + 11u + 6u + 10u + 20u + 9u + 18u + 1u + 5u + 1u + 3u + 1u);
}

// An X keycode is the evdev code + 8 and cannot exceed 255.
TEST(VirtualKeyTableTest, EveryKeyButFnFitsAnXKeycode)
{
    for (std::uint16_t virtualKey = 0; virtualKey < 0x80; ++virtualKey) {
        const auto evdev = evdevCodeForVirtualKey(virtualKey);
        if (evdev && *evdev != KEY_FN) {
            EXPECT_LE(*evdev + 8, 255) << "virtual key " << virtualKey;
        }
    }
}

} // namespace
} // namespace quillfern::platform::xkb
