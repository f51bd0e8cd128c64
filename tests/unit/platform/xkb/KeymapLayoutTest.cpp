/*
 * Checks KeymapLayout's lookups from key to text and from character to key against a StandInKeymap
 * that the tests change while the layout is in use. The layout is built once per test and must
 * read the keymap anew on every call.
 */
#include "StandInKeymap.h"

#include "control/VirtualKey.h"
#include "platform/linux/xkb/KeymapLayout.h"

#include <gtest/gtest.h>

namespace quillfern::platform::xkb::testing {
namespace {

// Named by their place on a US keyboard; on AZERTY they type a and z.
constexpr std::uint16_t ansiQ = 0x0C;
constexpr std::uint16_t ansiW = 0x0D;

TEST(KeymapLayoutTest, KeyCodeForCharacterReadsTheKeymapOnceForAllTheKeysItTries)
{
    StandInKeymap keymap("fr");
    KeymapLayout layout(keymap);
    // On AZERTY, "a" sits where Q is on a US keyboard and "w" where Z is:
    // both lie past many keys tried before them.
    EXPECT_EQ(layout.keyCodeForCharacter(QStringLiteral("A")), std::optional<std::uint16_t>(ansiQ));
    // One reading per call, however many keys were tried. The capital "A" found the key that types
    // "a".
    EXPECT_EQ(keymap.refreshCount(), 1);
    EXPECT_EQ(layout.keyCodeForCharacter(QStringLiteral("z")), std::optional<std::uint16_t>(ansiW));
    EXPECT_EQ(keymap.refreshCount(), 2);
    EXPECT_EQ(layout.keyCodeForCharacter(QString::fromUtf8("ж")), std::nullopt);
}

TEST(KeymapLayoutTest, EveryCallSeesWhatTheKeyboardDidBeforeIt)
{
    StandInKeymap keymap("us");
    KeymapLayout layout(keymap);
    ASSERT_EQ(layout.textForKey(control::VirtualKey::ansiA), "a");

    keymap.switchTo("fr");
    EXPECT_EQ(layout.textForKey(control::VirtualKey::ansiA), "q");
    keymap.switchTo("us,ru");
    // Groups count from zero, so this selects the Russian half of "us,ru".
    keymap.setGroup(1);
    EXPECT_EQ(layout.textForKey(control::VirtualKey::ansiA), QString::fromUtf8("ф"));
    EXPECT_EQ(layout.keyCodeForCharacter(QString::fromUtf8("ф")),
              std::optional<std::uint16_t>(control::VirtualKey::ansiA));
}

TEST(KeymapLayoutTest, AKeymapThatCannotBeReadTypesNothing)
{
    StandInKeymap keymap("us");
    KeymapLayout layout(keymap);
    keymap.setReadable(false);
    EXPECT_EQ(layout.textForKey(control::VirtualKey::ansiA), QString());
    EXPECT_EQ(layout.keyCodeForCharacter(QStringLiteral("a")), std::nullopt);
}

} // namespace
} // namespace quillfern::platform::xkb::testing
