/*
 * Posts mouse events to the backend and checks where the server's pointer ends up and which
 * buttons went down or up. Positions are read with serverPointer() right after a post, and button
 * input with postedInput(), whose expected lists hold no motions. The scaled tests replace the
 * display's resource string, open new connections that read it, and restore the old string at the
 * end.
 */
#include "BackendFixture.h"
#include "RootPosition.h"
#include "control/VirtualKey.h"
#include "platform/linux/x11/X11PointerLocation.h"

#include <limits>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace quillfern::platform::x11::testing {
namespace {

using control::MouseEvent;
using control::MouseEventType;
using control::Point;

using PointerTest = BackendFixture;

TEST_F(PointerTest, MovesAndDragsLandOnTheRootPositionRounded)
{
    // Each axis is rounded to the nearest pixel: 100.4 gives 100 and 200.6 gives 201.
    ASSERT_TRUE(services->post(MouseEvent{MouseEventType::mouseMoved, Point{100.4, 200.6}}));
    EXPECT_EQ(serverPointer(testDisplay, *connection), (RootPosition{100, 201}));

    ASSERT_TRUE(services->post(MouseEvent{MouseEventType::leftMouseDragged, Point{1279, 0}}));
    EXPECT_EQ(serverPointer(testDisplay, *connection), (RootPosition{1279, 0}));

    X11PointerLocation location(*connection, services->device(), clock);
    EXPECT_EQ(location.cursorLocation(), (Point{1279, 0}));
}

TEST_F(PointerTest, ClicksPressTheirButtonWhereTheEventSays)
{
    // Puts the pointer away from both click positions, so that a click without its own motion
    // would be noticed. In the expected input, 1 is the left button and 3 the right; X keeps 2 for
    // the middle one.
    ASSERT_TRUE(services->post(MouseEvent{MouseEventType::mouseMoved, Point{10, 10}}));
    ASSERT_TRUE(services->post(MouseEvent{MouseEventType::leftMouseDown, Point{300, 200}}));
    EXPECT_EQ(serverPointer(testDisplay, *connection), (RootPosition{300, 200}));
    ASSERT_TRUE(services->post(MouseEvent{MouseEventType::leftMouseUp, Point{300, 200}}));
    ASSERT_TRUE(services->post(MouseEvent{MouseEventType::rightMouseDown, Point{320, 240}}));
    EXPECT_EQ(serverPointer(testDisplay, *connection), (RootPosition{320, 240}));
    ASSERT_TRUE(services->post(MouseEvent{MouseEventType::rightMouseUp, Point{320, 240}}));

    EXPECT_EQ(postedInput(),
              (std::vector<RawInput>{buttonPress(1), buttonRelease(1), buttonPress(3), buttonRelease(3)}));
}

// The backend skips the motion before a click when it last moved the pointer
// there itself; it must not skip it when its last motion went elsewhere.
TEST_F(PointerTest, ClickAfterAMoveElsewhereStillMovesFirst)
{
    ASSERT_TRUE(services->post(MouseEvent{MouseEventType::leftMouseDown, Point{50, 60}}));
    ASSERT_TRUE(services->post(MouseEvent{MouseEventType::leftMouseDragged, Point{400, 300}}));
    // The release names the position of the press, but the drag has moved the pointer to 400, 300
    // since. A backend that remembered only the last click position would let go there instead.
    ASSERT_TRUE(services->post(MouseEvent{MouseEventType::leftMouseUp, Point{50, 60}}));
    EXPECT_EQ(serverPointer(testDisplay, *connection), (RootPosition{50, 60}));
    EXPECT_EQ(postedInput(), (std::vector<RawInput>{buttonPress(1), buttonRelease(1)}));
}

TEST_F(PointerTest, PositionsThatAreNoNumberAreRefused)
{
    // Neither value can be turned into a pixel. One is tried on each axis, and the refused click
    // must not press its button either.
    const double notANumber = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(services->post(MouseEvent{MouseEventType::mouseMoved, Point{notANumber, 10}}));
    EXPECT_FALSE(services->post(MouseEvent{MouseEventType::leftMouseDown, Point{10, infinity}}));
    EXPECT_EQ(postedInput(), std::vector<RawInput>{});
}

TEST_F(PointerTest, ReleaseAllLetsGoOfHeldButtonsAndKeys)
{
    ASSERT_TRUE(services->post(MouseEvent{MouseEventType::leftMouseDown, Point{20, 20}}));
    ASSERT_TRUE(services->post(control::KeyboardEvent{control::VirtualKey::shift, true, 0}));
    services->releaseAll();
    // Keycode 50 is the left Shift, evdev code 42 plus 8. Keys come up before buttons, although
    // the button went down first.
    EXPECT_EQ(postedInput(), (std::vector<RawInput>{buttonPress(1), keyPress(50), keyRelease(50), buttonRelease(1)}));
    // Nothing is held any more, so a second call has nothing to release.
    services->releaseAll();
    EXPECT_EQ(postedInput(), std::vector<RawInput>{});
}

// Xft.dpi is read when a connection opens, so the fixture's connection stays
// at scale 1 and this test opens its own after setting the resource.
class ScaledPointerTest : public BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the display is used.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        Display *dpy = testDisplay.display();
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char *data = nullptr;
        // The length is counted in 32-bit units, so 1 << 20 allows for 4 MiB of resources.
        if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER, 0, 1 << 20, False, XA_STRING, &type,
                               &format, &count, &remaining, &data)
                == Success
            && data != nullptr) {
            savedResources = QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(count));
            hadResources = true;
            XFree(data);
        }
        // Tells TearDown that there is something to undo; it stays false when SetUp returned
        // early, and the display is then left alone.
        resourcesChanged = true;
        setResources("Xft.dpi:\t192\n");
        scaledConnection = std::make_unique<X11Connection>();
    }

    void TearDown() override
    {
        if (!resourcesChanged) {
            return;
        }
        Display *dpy = testDisplay.display();
        if (hadResources) {
            setResources(savedResources);
        } else {
            // Without a property at the start, deleting it restores that state, where writing an
            // empty string would leave one behind.
            XDeleteProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER);
            XSync(dpy, False);
        }
    }

    void setResources(const QByteArray &resources)
    {
        Display *dpy = testDisplay.display();
        XChangeProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(resources.constData()),
                        static_cast<int>(resources.size()));
        // The connections that read the resource are opened separately, so the server must have
        // stored the new value before one of them starts.
        XSync(dpy, False);
    }

    QByteArray savedResources;
    // Keeps a property that was absent apart from one that was present but empty.
    bool hadResources = false;
    bool resourcesChanged = false;
    std::unique_ptr<X11Connection> scaledConnection;
};

// The scale is the resource divided by the usual 96 dpi: 192 / 96 = 2. The point 100.25 becomes
// 200.5 and is rounded to 201, so reading it back gives 201 / 2 = 100.5 and not the posted value.
TEST_F(ScaledPointerTest, LogicalPointsAreScaledByXftDpi)
{
    ASSERT_DOUBLE_EQ(scaledConnection->scaleFactor(), 2.0);
    X11EventServices scaledServices(*scaledConnection, clock);
    ASSERT_TRUE(scaledServices.post(MouseEvent{MouseEventType::mouseMoved, Point{100.25, 50}}));
    EXPECT_EQ(serverPointer(testDisplay, *scaledConnection), (RootPosition{201, 100}));

    X11PointerLocation location(*scaledConnection, scaledServices.device(), clock);
    EXPECT_EQ(location.cursorLocation(), (Point{100.5, 50}));
}

// Covers a value that is no number and a zero, which would otherwise scale every position to 0.
// Each check opens a temporary connection after the change, as an existing one keeps the scale it
// started with.
TEST_F(ScaledPointerTest, UnreadableDpiLeavesTheScaleAtOne)
{
    setResources("Xft.dpi:\tlarge\n");
    EXPECT_DOUBLE_EQ(X11Connection().scaleFactor(), 1.0);
    setResources("Xft.dpi:\t0\n");
    EXPECT_DOUBLE_EQ(X11Connection().scaleFactor(), 1.0);
}

} // namespace
} // namespace quillfern::platform::x11::testing
