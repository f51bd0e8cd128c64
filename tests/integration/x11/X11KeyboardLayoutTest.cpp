/*
 * Checks which text a key types under the server's current layout, and that the answer follows
 * changes made from outside. Each test starts from the "us" layout, with a LiveKeymap on the
 * display and a KeymapLayout built on it. The tests then change the server's layout or active
 * group and ask the same objects again, without rebuilding them.
 */
#include "RequireFacility.h"
#include "TestDisplay.h"
#include "control/VirtualKey.h"
#include "platform/linux/x11/LiveKeymap.h"
#include "platform/linux/xkb/KeymapLayout.h"

#include <gtest/gtest.h>

#include <X11/XKBlib.h>

namespace quillfern::platform::x11::testing {
namespace {

constexpr std::uint16_t ansiQ = 0x0C;
constexpr std::uint16_t ansi1 = 0x12;

class KeyboardLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(testDisplay.unavailableReason().isEmpty(),
                                   testDisplay.unavailableReason().constData());
        // Comes before the keymap is created, so that it starts from a known layout.
        ASSERT_TRUE(setLayout("us"));
        keymap = std::make_unique<LiveKeymap>(qgetenv("DISPLAY"));
        ASSERT_TRUE(keymap->isValid());
        layout = std::make_unique<xkb::KeymapLayout>(*keymap);
    }

    void TearDown() override
    {
        // gtest runs TearDown even when SetUp stopped early, and without a usable display there is
        // no layout to restore.
        if (testDisplay.unavailableReason().isEmpty()) {
            EXPECT_TRUE(setLayout("us"));
        }
    }

    TestDisplay testDisplay;
    std::unique_ptr<LiveKeymap> keymap;
    // Declared after `keymap`, which it is built on, and so destroyed before it.
    std::unique_ptr<xkb::KeymapLayout> layout;
};

TEST_F(KeyboardLayoutTest, TellsWhatEachKeyTypesWithoutModifiers)
{
    EXPECT_EQ(layout->textForKey(control::VirtualKey::ansiA), "a");
    EXPECT_EQ(layout->textForKey(ansi1), "1");
    EXPECT_EQ(layout->textForKey(control::VirtualKey::space), " ");
    EXPECT_EQ(layout->textForKey(control::VirtualKey::shift), "");
    EXPECT_EQ(layout->textForKey(0x3F), ""); // Fn has no X keycode
    EXPECT_EQ(layout->textForKey(0x34), ""); // no key
}

TEST_F(KeyboardLayoutTest, FollowsASwitchToAnotherLayoutAtOnce)
{
    ASSERT_EQ(layout->textForKey(ansiQ), "q");
    ASSERT_TRUE(setLayout("fr"));
    // Read with no wait or event loop in between, so the call itself must notice the switch.
    EXPECT_EQ(layout->textForKey(ansiQ), "a");
    EXPECT_EQ(layout->textForKey(control::VirtualKey::ansiA), "q");
    EXPECT_EQ(layout->textForKey(ansi1), "&");
    ASSERT_TRUE(setLayout("us"));
    EXPECT_EQ(layout->textForKey(ansiQ), "q");
}

// With two groups loaded, the key types what the active group says.
TEST_F(KeyboardLayoutTest, ReadsTheActiveGroup)
{
    ASSERT_TRUE(setLayout("us,ru"));
    EXPECT_EQ(layout->textForKey(control::VirtualKey::ansiA), "a");
    Display *dpy = testDisplay.display();
    // Groups count from 0, so 1 selects "ru". XSync makes the server apply the lock before the key
    // is read.
    ASSERT_TRUE(XkbLockGroup(dpy, XkbUseCoreKbd, 1));
    XSync(dpy, False);
    EXPECT_EQ(layout->textForKey(control::VirtualKey::ansiA), QString::fromUtf8("ф"));
    ASSERT_TRUE(XkbLockGroup(dpy, XkbUseCoreKbd, 0));
    XSync(dpy, False);
    EXPECT_EQ(layout->textForKey(control::VirtualKey::ansiA), "a");
}

} // namespace
} // namespace quillfern::platform::x11::testing
