#include "StandInKeymap.h"

#include "platform/linux/xkb/EvdevKeycode.h"
#include "platform/linux/xkb/KeystrokeFinder.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <vector>

namespace quillfern::platform::xkb::testing {
namespace {

constexpr xkb_keycode_t keycode(std::uint16_t evdev)
{
    return evdev + evdevKeycodeOffset;
}

// The <LVL3> key of xkeyboard-config's keymaps.
constexpr xkb_keycode_t lvl3Keycode = 92;

struct KeystrokeCase {
    const char *name;
    const char *layout;
    xkb_keysym_t keysym;
    bool capsLock;
    std::vector<xkb_keycode_t> excluded;
    // The key first, then the modifiers held around it.
    std::vector<xkb_keycode_t> expected;
};

void PrintTo(const KeystrokeCase &value, std::ostream *out)
{
    *out << value.name;
}

std::vector<xkb_keycode_t> keysOf(const Keystroke &keystroke)
{
    std::vector<xkb_keycode_t> keys{keystroke.keycode};
    keys.insert(keys.end(), keystroke.modifiers.begin(),
                keystroke.modifiers.begin() + static_cast<std::ptrdiff_t>(keystroke.modifierCount));
    return keys;
}

class KeystrokeLevelTest : public ::testing::TestWithParam<KeystrokeCase> {};

TEST_P(KeystrokeLevelTest, FindsTheKeyAndTheFewestModifiersThatTypeTheKeysym)
{
    StandInKeymap keymap(GetParam().layout);
    if (GetParam().capsLock) {
        keymap.lockModifiers(keymap.modifierMask(XKB_MOD_NAME_CAPS));
    }
    ASSERT_TRUE(keymap.refresh());
    KeystrokeFinder finder(keymap);
    KeycodeSet excluded;
    for (const xkb_keycode_t key : GetParam().excluded) {
        excluded.set(key);
    }
    const auto keystroke = finder.find(GetParam().keysym, KeystrokeFinder::Modifiers::allowed, excluded);
    ASSERT_TRUE(keystroke.has_value());
    EXPECT_EQ(keysOf(*keystroke), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, KeystrokeLevelTest,
    ::testing::Values(
        KeystrokeCase{"baseLevel", "us", XKB_KEY_a, false, {}, {keycode(KEY_A)}},
        KeystrokeCase{"shiftLevel", "us", XKB_KEY_A, false, {}, {keycode(KEY_A), keycode(KEY_LEFTSHIFT)}},
        // German: @ is AltGr+Q, the third level. The keymap's first key that
        // sets it is its own <LVL3> key, which no PC keyboard has; without
        // that key, right Alt does it.
        KeystrokeCase{"levelThree", "de", XKB_KEY_at, false, {}, {keycode(KEY_Q), lvl3Keycode}},
        KeystrokeCase{"levelThreeOnAPcKey",
                      "de",
                      XKB_KEY_at,
                      false,
                      {lvl3Keycode},
                      {keycode(KEY_Q), keycode(KEY_RIGHTALT)}},
        // With Caps Lock on, a lowercase letter needs Shift, and an uppercase
        // one nothing.
        KeystrokeCase{"capsLockLowercase", "us", XKB_KEY_a, true, {}, {keycode(KEY_A), keycode(KEY_LEFTSHIFT)}},
        KeystrokeCase{"capsLockUppercase", "us", XKB_KEY_A, true, {}, {keycode(KEY_A)}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeystrokeFinderTest, NothingWhenTheKeysymNeedsAForbiddenModifierOrAnExcludedKey)
{
    StandInKeymap keymap("us");
    ASSERT_TRUE(keymap.refresh());
    KeystrokeFinder finder(keymap);
    EXPECT_EQ(finder.find(XKB_KEY_A, KeystrokeFinder::Modifiers::forbidden, KeycodeSet{}), std::nullopt);

    KeycodeSet excluded;
    excluded.set(keycode(KEY_A));
    EXPECT_EQ(finder.find(XKB_KEY_a, KeystrokeFinder::Modifiers::allowed, excluded), std::nullopt);
}

} // namespace
} // namespace quillfern::platform::xkb::testing
