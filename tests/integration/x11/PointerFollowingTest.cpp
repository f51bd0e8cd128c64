#include "BackendFixture.h"
#include "ControlDoubles.h"
#include "RootPosition.h"
#include "WaitUntil.h"

#include "control/CommandDispatcher.h"
#include "platform/linux/x11/X11PointerLocation.h"
#include "platform/linux/xkb/KeymapLayout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace quillfern::platform::x11::testing {
namespace {

// Longer than any answer may stand in for the live position.
constexpr std::chrono::milliseconds pause{30};

// The phone's moves through the dispatcher into the real server, while
// another client of the display stands in for the user's own mouse. The
// display is 1280 by 800 at scale 1; a move goes half its delta.
class PointerFollowingTest : public BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        layout = std::make_unique<xkb::KeymapLayout>(services->keymap());
        pointer = std::make_unique<X11PointerLocation>(*connection, services->device(), clock);
        dispatcher = std::make_unique<control::CommandDispatcher>(
            control::CommandServices{*services, *pointer, *layout, doubles.system, doubles.system, doubles.system,
                                     doubles.clipboard, doubles.versionCheck, doubles.players, clock, doubles.power,
                                     doubles.links, doubles.presenter, doubles.tiles},
            doubles.responses, control::ShortcutProfile::linuxDesktop("GNOME"));
    }

    void move(double dx, double dy)
    {
        protocol::InputEvent event;
        event.type = protocol::InputType::move;
        event.dx = dx;
        event.dy = dy;
        dispatcher->handleEvent(event);
    }

    // Only once the server has handled the backend's own motion is the
    // order of the two certain.
    void moveFromOutside(int x, int y)
    {
        connection->waitForServer();
        Display *dpy = testDisplay.display();
        XTestFakeMotionEvent(dpy, DefaultScreen(dpy), x, y, CurrentTime);
        XSync(dpy, False);
    }

    control::testing::RecordingServices doubles;
    std::unique_ptr<xkb::KeymapLayout> layout;
    std::unique_ptr<X11PointerLocation> pointer;
    std::unique_ptr<control::CommandDispatcher> dispatcher;
};

TEST_F(PointerFollowingTest, ABurstOfMovesAddsUpToTheLastPoint)
{
    moveFromOutside(100, 100);
    clock.advance(pause);
    // Each step is longer than the distance within which the tracked
    // position wins, so a location that lagged a single move behind would
    // become the base of the next one and lose a step.
    for (int i = 0; i < 20; ++i) {
        move(100, 60);
    }
    EXPECT_EQ(serverPointer(testDisplay, *connection), (RootPosition{1100, 700}));
}

TEST_F(PointerFollowingTest, AMoveAfterTheUsersOwnFollowsFromWhereTheUserLeftThePointer)
{
    moveFromOutside(200, 200);
    clock.advance(pause);
    for (int i = 0; i < 50; ++i) {
        move(4, 0);
    }
    moveFromOutside(900, 600);
    clock.advance(pause);
    move(20, -10);
    EXPECT_EQ(serverPointer(testDisplay, *connection), (RootPosition{910, 595}));
}

TEST_F(PointerFollowingTest, MovesBackFromPastTheScreenEdgeLeaveTheEdgeAtOnce)
{
    moveFromOutside(1200, 400);
    clock.advance(pause);
    for (int i = 0; i < 20; ++i) {
        move(40, 0);
    }
    ASSERT_EQ(serverPointer(testDisplay, *connection), (RootPosition{1279, 400}));
    // Past the edge the tracked position may run ahead of the pointer by up
    // to the distance within which it wins, and no further.
    move(-200, 0);
    const RootPosition after = serverPointer(testDisplay, *connection);
    EXPECT_GE(after.x, 1279 - 100);
    EXPECT_LE(after.x, 1279 + 40 - 100);
    EXPECT_EQ(after.y, 400);
}

TEST_F(PointerFollowingTest, LocationIsWhereTheBackendPutThePointerBetweenBackToBackEvents)
{
    for (int i = 0; i < 200; ++i) {
        const control::Point target{100.0 + i, 300.0 - i};
        ASSERT_TRUE(services->post(control::MouseEvent{control::MouseEventType::mouseMoved, target}));
        ASSERT_EQ(pointer->cursorLocation(), target) << "after move " << i;
    }
}

TEST_F(PointerFollowingTest, BackToBackEventsBeforeAnyMotionGetTheLivePosition)
{
    moveFromOutside(500, 300);
    // Keys and shortcuts ask for the pointer too, and may be the first
    // events a phone sends.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pointer->cursorLocation(), (control::Point{500, 300})) << "event " << i;
    }
}

TEST_F(PointerFollowingTest, AnEventRightAfterALiveAnswerKeepsTheUsersPosition)
{
    for (int i = 0; i < 5; ++i) {
        move(20, 20);
    }
    moveFromOutside(700, 500);
    clock.advance(pause);
    // The first event after the pause asks the server; the next, right
    // behind it, must not fall back to where the phone last put the pointer.
    EXPECT_EQ(pointer->cursorLocation(), (control::Point{700, 500}));
    EXPECT_EQ(pointer->cursorLocation(), (control::Point{700, 500}));
}

// Back to back with the phone's last move, the reader would take the
// pointer for where that move left it; once the dispatcher stops building on
// its own moves, the next one starts where the user put the pointer.
TEST_F(PointerFollowingTest, AMoveAfterTheGestureIsForgottenStartsWhereTheUserLeftThePointer)
{
    struct Forgetting {
        const char *name;
        std::function<void(control::CommandDispatcher &)> forget;
    };
    const auto sending = [](protocol::InputType type) {
        return [type](control::CommandDispatcher &dispatcher) {
            protocol::InputEvent event;
            event.type = type;
            dispatcher.handleEvent(event);
        };
    };
    const Forgetting cases[] = {
        {"the switcher let go", sending(protocol::InputType::cmdTabRelease)},
        {"the overview shown", sending(protocol::InputType::missionControl)},
        {"the desktop shown", sending(protocol::InputType::toggleDock)},
        {"a link come or gone", [](control::CommandDispatcher &dispatcher) { dispatcher.resetInputState(); }},
    };
    for (const Forgetting &forgetting : cases) {
        SCOPED_TRACE(forgetting.name);
        moveFromOutside(200, 200);
        clock.advance(pause);
        for (int i = 0; i < 10; ++i) {
            move(4, 0);
        }
        moveFromOutside(900, 600);
        forgetting.forget(*dispatcher);
        move(20, -10);
        EXPECT_EQ(serverPointer(testDisplay, *connection), (RootPosition{910, 595}));
    }
}

// As the application has it, on the machine's clock: a real pause is what
// lets the user's own mouse win over where the phone last put the pointer.
TEST_F(PointerFollowingTest, OnTheSteadyClockAnEventAfterARealPauseGetsTheUsersPosition)
{
    const control::SteadyClock steadyClock{};
    X11PointerLocation steadyPointer(*connection, services->device(), steadyClock);
    for (int i = 0; i < 5; ++i) {
        const control::Point target{100.0 + i, 100};
        ASSERT_TRUE(services->post(control::MouseEvent{control::MouseEventType::mouseMoved, target}));
        steadyPointer.cursorLocation();
    }
    moveFromOutside(700, 500);
    const control::Clock::TimePoint movedAt = steadyClock.now();
    ASSERT_TRUE(quillfern::testing::waitUntil([&] { return steadyClock.now() - movedAt > pause; }));

    EXPECT_EQ(steadyPointer.cursorLocation(), (control::Point{700, 500}));
}

// Motion waits in the connection's buffer while events keep coming; it must
// still go out as soon as the event loop has nothing else to do.
TEST_F(PointerFollowingTest, AMoveReachesTheServerWhenTheEventLoopFallsIdle)
{
    moveFromOutside(100, 100);
    ASSERT_TRUE(services->post(control::MouseEvent{control::MouseEventType::mouseMoved, control::Point{321, 123}}));
    EXPECT_TRUE(quillfern::testing::waitUntil([&] {
        return pointerSeenFromOutside(testDisplay) == RootPosition{321, 123};
    })) << "the motion stayed in the connection's buffer";
}

} // namespace
} // namespace quillfern::platform::x11::testing
