/*
 * Checks against a running X server that toggling display sleep switches the screen saver on and
 * then off again. The fixture watches through a connection of its own, as the saver's state
 * belongs to the server and not to the connection that changed it. Servers with usable DPMS are
 * skipped, and the saver is reset before and after each test.
 */
#include "RequireFacility.h"

#include "platform/linux/display/X11DisplayPower.h"
#include "platform/linux/x11/X11Connection.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

#include <memory>

namespace quillfern::platform::display {
namespace {

// The test's own connection, through which it reads the screen saver's state.
class ScreenSaverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_observer = XOpenDisplay(nullptr);
        QUILLFERN_REQUIRE_FACILITY(m_observer != nullptr, "no X display: DISPLAY names none that answers");
        int eventBase = 0;
        int errorBase = 0;
        if (DPMSQueryExtension(m_observer, &eventBase, &errorBase) && DPMSCapable(m_observer)) {
            GTEST_SKIP() << "this X server has DPMS, which display sleep uses instead of the screen saver";
        }
        QUILLFERN_REQUIRE_FACILITY(XScreenSaverQueryExtension(m_observer, &eventBase, &errorBase),
                                   "the X server lacks MIT-SCREEN-SAVER");
        // Tests that share the display find the screen awake.
        XForceScreenSaver(m_observer, ScreenSaverReset);
        // Xlib buffers requests; the round trip makes sure the server has handled the reset before
        // the test acts through its other connection.
        XSync(m_observer, False);
    }

    void TearDown() override
    {
        // Runs after a skip in SetUp() too, so the display may be open or null here.
        if (m_observer != nullptr) {
            XForceScreenSaver(m_observer, ScreenSaverReset);
            XCloseDisplay(m_observer);
        }
    }

    int screenSaverState()
    {
        const std::unique_ptr<XScreenSaverInfo, int (*)(void *)> info(XScreenSaverAllocInfo(), &XFree);
        if (!info || !XScreenSaverQueryInfo(m_observer, DefaultRootWindow(m_observer), info.get())) {
            ADD_FAILURE() << "cannot read the screen saver's state";
            // Matches neither ScreenSaverOff nor ScreenSaverOn, so the caller's comparison fails
            // as well.
            return -1;
        }
        return info->state;
    }

private:
    Display *m_observer = nullptr;
};

TEST_F(ScreenSaverTest, TogglingBlanksTheScreenAndWakesItAgain)
{
    x11::X11Connection connection;
    ASSERT_TRUE(connection.isOpen());
    X11DisplayPower power(connection);
    ASSERT_EQ(screenSaverState(), ScreenSaverOff);

    power.toggleDisplaySleep();
    EXPECT_EQ(screenSaverState(), ScreenSaverOn);

    power.toggleDisplaySleep();
    EXPECT_EQ(screenSaverState(), ScreenSaverOff);
}

} // namespace
} // namespace quillfern::platform::display
