#include "BackendFixture.h"
#include "ControlDoubles.h"

#include "control/CommandDispatcher.h"
#include "platform/linux/x11/X11PointerLocation.h"
#include "platform/linux/xkb/KeymapLayout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

namespace quillfern::platform::x11::testing {
namespace {

using ::testing::ElementsAre;

constexpr int xKeycode(int evdev)
{
    return evdev + 8;
}

// The whole road of a letter shortcut on the real server: the dispatcher asks
// the live layout which key types the letter, and XTEST presses that key.
class ShortcutLayoutTest : public BackendFixture {
protected:
    void TearDown() override
    {
        if (testDisplay.unavailableReason().isEmpty()) {
            EXPECT_TRUE(setLayout("us"));
        }
    }

    std::vector<RawInput> selectAllOn(const char *layoutName)
    {
        EXPECT_TRUE(setLayout(layoutName));
        xkb::KeymapLayout layout(services->keymap());
        X11PointerLocation pointer(*connection, services->device(), clock);
        control::testing::RecordingServices doubles;
        control::CommandDispatcher dispatcher({*services, pointer, layout, doubles.system, doubles.system,
                                               doubles.system, doubles.clipboard, doubles.versionCheck, doubles.players,
                                               clock, doubles.power, doubles.links, doubles.presenter, doubles.tiles},
                                              doubles.responses, control::ShortcutProfile::linuxDesktop("GNOME"));
        protocol::InputEvent selectAll;
        selectAll.type = protocol::InputType::cmdSelectAll;
        dispatcher.handleEvent(selectAll);
        return postedInput();
    }
};

TEST_F(ShortcutLayoutTest, SelectAllPressesTheKeyThatTypesAInTheCurrentLayout)
{
    EXPECT_THAT(selectAllOn("us"), ElementsAre(keyPress(xKeycode(KEY_LEFTCTRL)), keyPress(xKeycode(KEY_A)),
                                               keyRelease(xKeycode(KEY_A)), keyRelease(xKeycode(KEY_LEFTCTRL))));
    // On AZERTY, "a" sits where Q is on a US keyboard.
    EXPECT_THAT(selectAllOn("fr"), ElementsAre(keyPress(xKeycode(KEY_LEFTCTRL)), keyPress(xKeycode(KEY_Q)),
                                               keyRelease(xKeycode(KEY_Q)), keyRelease(xKeycode(KEY_LEFTCTRL))));
}

} // namespace
} // namespace quillfern::platform::x11::testing
