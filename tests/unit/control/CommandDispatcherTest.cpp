#include "ControlDoubles.h"
#include "EventDescription.h"

#include "control/CommandDispatcher.h"
#include "control/VirtualKey.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace quillfern::control {
namespace {

using protocol::InputEvent;
using protocol::InputType;
using testing::describe;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Leaves the other fields at their defaults, which the tests of a missing text, level or delta
// rely on.
InputEvent event(InputType type)
{
    InputEvent e;
    e.type = type;
    return e;
}

// A delta of nullopt leaves that axis unset, which is a different input from 0 even where the
// result is the same.
InputEvent moveBy(std::optional<double> dx, std::optional<double> dy)
{
    InputEvent e = event(InputType::move);
    e.dx = dx;
    e.dy = dy;
    return e;
}

InputEvent scrollBy(std::optional<double> dx, std::optional<double> dy)
{
    InputEvent e = event(InputType::scroll);
    e.dx = dx;
    e.dy = dy;
    return e;
}

// The recording services are a base class, so they exist before the dispatcher member that is
// handed them and outlive it.
class DispatcherTest : public ::testing::Test, protected testing::RecordingServices {
protected:
    explicit DispatcherTest(ShortcutProfile profile = ShortcutProfile::original())
        : dispatcher(commandServices(), responses, std::move(profile))
    {
    }

    std::vector<std::string> posted() const { return describe(events.posted); }

    void send(const std::vector<InputType> &types)
    {
        for (InputType type : types) {
            dispatcher.handleEvent(event(type));
        }
    }

    CommandDispatcher dispatcher;
};

// The switcher key held across several presses, and every way of letting go.

TEST_F(DispatcherTest, SwitcherHeldAcrossThreePressesIsReleasedOnce)
{
    // The first press puts key 55 down and leaves it there; the next two add only the pair for key
    // 48. Three presses and one release thus make eight lines, with key 55 going down once and up
    // once.
    send({InputType::cmdTab, InputType::cmdTab, InputType::cmdTab, InputType::cmdTabRelease});

    EXPECT_THAT(posted(), ElementsAre("key 55 down 0x100000", "key 48 down 0x100000", "key 48 up 0x100000",
                                      "key 48 down 0x100000", "key 48 up 0x100000", "key 48 down 0x100000",
                                      "key 48 up 0x100000", "key 55 up"));
    EXPECT_FALSE(dispatcher.state().isCmdHeld);
    EXPECT_FALSE(dispatcher.state().trackedCursorPos);
    EXPECT_FALSE(dispatcher.state().isDragging);
}

TEST_F(DispatcherTest, ClickReleasesTheHeldSwitcherBeforeItsButtons)
{
    // The modifier has to be up before the button goes down, or the desktop would take it for a
    // click with the modifier held.
    send({InputType::cmdTab, InputType::click});

    EXPECT_THAT(posted(), ElementsAre("key 55 down 0x100000", "key 48 down 0x100000", "key 48 up 0x100000", "key 55 up",
                                      "mouse 1 at 500,400 button 0", "mouse 2 at 500,400 button 0"));
    EXPECT_FALSE(dispatcher.state().isCmdHeld);
}

TEST_F(DispatcherTest, ClickPostsTheSwitcherKeyUpEvenWhenNothingIsHeld)
{
    // A click does not look at whether the switcher is held before it posts the key up. This is
    // why the lists for clicks, drags and scrolls below begin with "key 55 up".
    send({InputType::click});

    EXPECT_THAT(posted(), ElementsAre("key 55 up", "mouse 1 at 500,400 button 0", "mouse 2 at 500,400 button 0"));
}

TEST_F(DispatcherTest, KeystrokeWithoutTextOnlyReleasesTheHeldSwitcher)
{
    send({InputType::cmdTab});
    events.posted.clear();

    // The missing text means that no text event is posted, but the switcher is let go all the
    // same.
    send({InputType::keystroke});

    EXPECT_THAT(posted(), ElementsAre("key 55 up"));
}

TEST_F(DispatcherTest, EventsThatKeepTheSwitcherHeld)
{
    for (InputType type : {InputType::move, InputType::scrollEnd, InputType::ping, InputType::appVersion}) {
        SCOPED_TRACE(static_cast<int>(type));
        // The round before left the switcher held, and without this reset the next cmdTab would
        // find it down already.
        dispatcher.resetInputState();
        send({InputType::cmdTab});
        events.posted.clear();

        send({type});

        EXPECT_TRUE(dispatcher.state().isCmdHeld);
        // A line may well be posted, as a move does, so the check looks just for the one that
        // would let the switcher go.
        for (const std::string &line : posted()) {
            EXPECT_NE(line, "key 55 up");
        }
    }
}

TEST_F(DispatcherTest, AppVersionWithoutTextDoesNothingAtAll)
{
    send({InputType::appVersion});

    EXPECT_THAT(posted(), IsEmpty());
    EXPECT_THAT(versionCheck.versions, IsEmpty());
}

TEST_F(DispatcherTest, ResetAfterTheSwitcherPostsOneKeyUpAndForgetsTheGesture)
{
    // Builds up a drag, a tracked position, a scroll gesture and a held switcher, so that a single
    // reset has all of them to clear.
    send({InputType::cmdTab, InputType::dragStart});
    dispatcher.handleEvent(moveBy(4, 4));
    send({InputType::cmdTab});
    dispatcher.handleEvent(scrollBy(0, 10));
    send({InputType::cmdTab});
    events.posted.clear();

    dispatcher.resetInputState();
    // The second reset must find nothing left to do: the list below has each release once. The
    // button goes up at the live pointer, 500,400, and not at 502,402, where the drag's move of
    // half 4,4 had led.
    dispatcher.resetInputState();

    // The drag's button went down and nothing let it go.
    EXPECT_THAT(posted(), ElementsAre("mouse 2 at 500,400 button 0", "key 55 up"));
    EXPECT_FALSE(dispatcher.state().isCmdHeld);
    EXPECT_FALSE(dispatcher.state().isDragging);
    EXPECT_FALSE(dispatcher.state().scrollIsActive);
    EXPECT_FALSE(dispatcher.state().trackedCursorPos);
}

// Buttons and drags.

TEST_F(DispatcherTest, DoubleClickCarriesClickStatesOneThenTwo)
{
    send({InputType::doubleClick});

    EXPECT_THAT(posted(),
                ElementsAre("key 55 up", "mouse 1 at 500,400 button 0 clicks 1", "mouse 2 at 500,400 button 0 clicks 1",
                            "mouse 1 at 500,400 button 0 clicks 2", "mouse 2 at 500,400 button 0 clicks 2"));
}

TEST_F(DispatcherTest, DoubleClickGoesOnWhenOneEventCannotBeCreated)
{
    // The counter goes up for left button downs alone, because the type is tested before it. The
    // first down passes, the second is refused, and the up that belongs to it is still expected.
    int downs = 0;
    events.refuse = [&downs](const SynthesizedEvent &e) {
        const auto *mouse = std::get_if<MouseEvent>(&e);
        return mouse && mouse->type == MouseEventType::leftMouseDown && ++downs == 2;
    };

    send({InputType::doubleClick});

    EXPECT_THAT(posted(), ElementsAre("key 55 up", "mouse 1 at 500,400 button 0 clicks 1",
                                      "mouse 2 at 500,400 button 0 clicks 1", "mouse 2 at 500,400 button 0 clicks 2"));
}

TEST_F(DispatcherTest, RightClickUsesTheRightButton)
{
    send({InputType::rightClick});

    EXPECT_THAT(posted(), ElementsAre("key 55 up", "mouse 3 at 500,400 button 1", "mouse 4 at 500,400 button 1"));
}

// A link that drops mid-drag leaves no button held on the desktop, however
// the drag went; without a drag nothing is released that was not pressed.
TEST_F(DispatcherTest, ResetLetsGoOfTheDragButtonOnlyWhileItIsDown)
{
    // A row gives the events sent before the reset and whether the reset then owes a button up.
    // The row with the shortcut is the telling one: isDragging is false by then but the button is
    // still down, so the reset cannot go by isDragging.
    struct Case {
        const char *name;
        std::vector<InputType> before;
        bool released;
    };
    const Case cases[] = {
        {"mid-drag", {InputType::dragStart}, true},
        {"drag ended by a shortcut", {InputType::dragStart, InputType::spotlight}, true},
        {"drag finished", {InputType::dragStart, InputType::dragEnd}, false},
        {"click", {InputType::click, InputType::doubleClick}, false},
        {"nothing", {}, false},
    };
    // One dispatcher serves all rows, so each relies on the resets of the row before it having let
    // go of the button.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        send(c.before);
        // Moved after the gesture, so that the expected line proves that the release happens where
        // the pointer is now.
        pointer.location = {510, 420};
        events.posted.clear();

        dispatcher.resetInputState();
        dispatcher.resetInputState();

        const std::vector<std::string> lines = posted();
        // Counts one line instead of comparing the list, as key releases are not the matter here.
        // Two resets with a count of 1 also show that the second releases nothing again.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "mouse 2 at 510,420 button 0"), c.released ? 1 : 0);
        pointer.location = {500, 400};
    }
}

TEST_F(DispatcherTest, MoveDuringADragPostsDraggedEvents)
{
    send({InputType::dragStart});
    // Half of 4,2 is posted, so the drag moves from 500,400 to 502,401. The pointer is then set
    // there by hand, since the double does not follow posted events, and the drag's end takes its
    // position from it.
    dispatcher.handleEvent(moveBy(4, 2));
    pointer.location = {502, 401};
    send({InputType::dragEnd});

    EXPECT_THAT(posted(), ElementsAre("key 55 up", "mouse 1 at 500,400 button 0", "mouse 6 at 502,401 button 0",
                                      "key 55 up", "mouse 2 at 502,401 button 0"));
    EXPECT_FALSE(dispatcher.state().isDragging);
}

TEST_F(DispatcherTest, ShortcutsEndADragWithoutReleasingTheButton)
{
    for (InputType type :
         {InputType::cmdTabRelease, InputType::missionControl, InputType::spotlight, InputType::toggleDock}) {
        SCOPED_TRACE(static_cast<int>(type));
        send({InputType::dragStart});
        dispatcher.handleEvent(moveBy(2, 2));
        events.posted.clear();

        send({type});

        EXPECT_FALSE(dispatcher.state().isDragging);
        EXPECT_FALSE(dispatcher.state().trackedCursorPos);
        // Neither a button up nor a move may come from the shortcut. The button stays down until a
        // dragEnd or a reset lets it go.
        for (const std::string &line : posted()) {
            EXPECT_EQ(line.find("mouse"), std::string::npos) << line;
        }
    }
}

// Pointer motion with its sub-point carry.

TEST_F(DispatcherTest, MovesCarryHalfTheDeltaAcrossEvents)
{
    // The move of 0,0 starts the tracking at 100,200 and leaves no remainder behind.
    pointer.location = {100, 200};
    dispatcher.handleEvent(moveBy(0, 0));
    events.posted.clear();

    // Half of 3,1 is 1.5,0.5: the whole part moves the pointer to 101,200 and 0.5,0.5 is carried.
    // The same move again makes 2,1 with the carry, which leads to 103,201 and leaves nothing
    // over.
    dispatcher.handleEvent(moveBy(3, 1));
    EXPECT_EQ(dispatcher.moveRemainder(), (Point{0.5, 0.5}));
    pointer.location = {101, 200};
    dispatcher.handleEvent(moveBy(3, 1));
    EXPECT_EQ(dispatcher.moveRemainder(), (Point{0, 0}));
    pointer.location = {103, 201};
    // Half of -1 is -0.5, which is rounded down to -1 with 0.5 carried, so the remainder stays
    // positive for moves to the left as well. The missing dy leaves its axis as it was.
    dispatcher.handleEvent(moveBy(-1, std::nullopt));

    EXPECT_THAT(posted(), ElementsAre("mouse 5 at 101,200 button 0", "mouse 5 at 103,201 button 0",
                                      "mouse 5 at 102,201 button 0"));
    EXPECT_EQ(dispatcher.moveRemainder(), (Point{0.5, 0}));
}

TEST_F(DispatcherTest, TwoEqualSmallMovesAddUpToOnePoint)
{
    struct Case {
        double dx;
        double expectedX;
    };
    // To the right, 0.5 is carried first and the second event makes the whole point, 501. To the
    // left, the first event already steps to 499 and carries 0.5, which the second uses up, so the
    // position stays at 499.
    for (const Case c : {Case{1, 501}, Case{-1, 499}}) {
        SCOPED_TRACE(c.dx);
        // New services and a new dispatcher for each case, so that neither a remainder nor a
        // tracked position comes over from the other direction.
        testing::RecordingServices freshServices;
        CommandDispatcher fresh(freshServices.commandServices(), freshServices.responses, ShortcutProfile::original());

        fresh.handleEvent(moveBy(c.dx, std::nullopt));
        fresh.handleEvent(moveBy(c.dx, std::nullopt));

        ASSERT_TRUE(fresh.state().trackedCursorPos);
        EXPECT_EQ(fresh.state().trackedCursorPos->x, c.expectedX);
    }
}

TEST_F(DispatcherTest, MoveWithoutDeltasPostsAtTheBasePoint)
{
    // The event is posted even though nothing moves, and with no position tracked yet its base is
    // the live pointer.
    dispatcher.handleEvent(moveBy(std::nullopt, std::nullopt));

    EXPECT_THAT(posted(), ElementsAre("mouse 5 at 500,400 button 0"));
}

TEST_F(DispatcherTest, TrackedPositionIsKeptWithinFortyPointsOfTheLivePointer)
{
    // The limit is the straight distance, and 40 itself is still within it: 540,400 is 40 away,
    // and so is 524,432, as 24² + 32² = 40². Both keep the tracked base and give 501,400. At 40.5
    // the base jumps to the live pointer, so 540.5 becomes 541.5.
    struct Case {
        Point live;
        const char *expected;
    };
    // Tracked at (500, 400); the next move of 2 points right lands on the base.
    const Case cases[] = {
        {{540, 400}, "mouse 5 at 501,400 button 0"},
        {{524, 432}, "mouse 5 at 501,400 button 0"},
        {{540.5, 400}, "mouse 5 at 541.5,400 button 0"},
        {{500, 359.5}, "mouse 5 at 501,359.5 button 0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        // The pointer goes back before the reset and the empty move, so that each case starts
        // tracking at 500,400. It is put at the case's position only afterwards, as if something
        // else had moved it.
        pointer.location = {500, 400};
        dispatcher.resetInputState();
        dispatcher.handleEvent(moveBy(0, 0));
        events.posted.clear();
        pointer.location = c.live;

        dispatcher.handleEvent(moveBy(2, 0));

        EXPECT_THAT(posted(), ElementsAre(c.expected));
    }
}

// Reading the live pointer can cost a round trip to the display server, so
// only the gestures that act where the pointer is read it, once each.
TEST_F(DispatcherTest, OnlyPointerGesturesReadTheLivePointer)
{
    struct Case {
        InputType type;
        bool readsPointer;
    };
    const Case cases[] = {
        {InputType::move, true},
        {InputType::click, true},
        {InputType::rightClick, true},
        {InputType::doubleClick, true},
        {InputType::dragStart, true},
        {InputType::dragEnd, true},
        {InputType::scroll, false},
        {InputType::scrollEnd, false},
        {InputType::keystroke, false},
        {InputType::keyCode, false},
        {InputType::cmdTab, false},
        {InputType::cmdTabRelease, false},
        {InputType::missionControl, false},
        {InputType::spotlight, false},
        {InputType::cmdCopy, false},
        {InputType::cmdPaste, false},
        {InputType::cmdClose, false},
        {InputType::cmdNewTab, false},
        {InputType::cmdQuit, false},
        {InputType::cmdSelectAll, false},
        {InputType::toggleDock, false},
        {InputType::toggleDisplay, false},
        {InputType::volumeUp, false},
        {InputType::volumeDown, false},
        {InputType::brightnessUp, false},
        {InputType::brightnessDown, false},
        {InputType::playPause, false},
        {InputType::next, false},
        {InputType::previous, false},
        {InputType::stop, false},
        {InputType::requestMediaState, false},
        {InputType::setVolume, false},
        {InputType::setBrightness, false},
        {InputType::ping, false},
        {InputType::appVersion, false},
        {InputType::requestPowerActions, false},
        {InputType::lockScreen, false},
        {InputType::suspend, false},
        {InputType::restart, false},
        {InputType::powerOff, false},
        {InputType::logOut, false},
        {InputType::openLink, false},
        {InputType::requestNowPlaying, false},
        {InputType::choosePlayer, false},
        {InputType::playerPlay, false},
        {InputType::playerPause, false},
        {InputType::playerPlayPause, false},
        {InputType::playerNext, false},
        {InputType::playerPrevious, false},
        {InputType::playerSeek, false},
        {InputType::playerSetVolume, false},
        {InputType::requestArtwork, false},
        {InputType::keyDown, false},
        {InputType::keyUp, false},
        {InputType::presenterPointer, false},
        {InputType::presenterPointerEnd, false},
        {InputType::requestShortcuts, false},
        {InputType::pressTile, false},
    };
    static_assert(std::size(cases) == protocol::inputTypeCount, "every type is listed");
    for (const Case &c : cases) {
        SCOPED_TRACE(protocol::inputTypeName(c.type));
        // Every field set, so that each action does all it can.
        InputEvent e = event(c.type);
        e.dx = 3;
        e.dy = 4;
        e.text = QStringLiteral("a");
        e.keyCode = 36;
        e.level = 0.5f;
        e.player = QStringLiteral("org.mpris.MediaPlayer2.mpv");
        e.position = 12;
        pointer.queries = 0;

        dispatcher.handleEvent(e);

        EXPECT_EQ(pointer.queries, c.readsPointer ? 1 : 0);
    }
}

TEST_F(DispatcherTest, HugeMovesNeverLeaveTheRemainderOutsideItsRange)
{
    // The tiny delta is the subtle one. Half of -1e-300 rounds down to -1, and the rest, 1 -
    // 5e-301, is exactly 1.0 in a double, which lies outside the range that ends before 1. The
    // huge ones are whole numbers whose halves must not disturb the remainder.
    for (double delta : {1e308, -1e308, std::numeric_limits<double>::max(), 1e-300}) {
        SCOPED_TRACE(delta);
        dispatcher.handleEvent(moveBy(delta, -delta));

        EXPECT_GE(dispatcher.moveRemainder().x, 0.0);
        EXPECT_LT(dispatcher.moveRemainder().x, 1.0);
        EXPECT_GE(dispatcher.moveRemainder().y, 0.0);
        EXPECT_LT(dispatcher.moveRemainder().y, 1.0);
    }
}

// Scroll gestures.

TEST_F(DispatcherTest, ScrollGestureRunsThroughItsPhases)
{
    // Phase 1 opens the gesture, 2 continues it and 4 ends it. The vertical amount is printed
    // first, so a dy of 10 reads "10,0". The second scrollEnd finds no open gesture and posts
    // nothing.
    dispatcher.handleEvent(scrollBy(std::nullopt, 10));
    dispatcher.handleEvent(scrollBy(std::nullopt, 10));
    dispatcher.handleEvent(scrollBy(std::nullopt, 10));
    send({InputType::scrollEnd, InputType::scrollEnd});

    EXPECT_THAT(posted(), ElementsAre("key 55 up", "scroll 10,0 phase 1", "key 55 up", "scroll 10,0 phase 2",
                                      "key 55 up", "scroll 10,0 phase 2", "scroll 0,0 phase 4"));
    EXPECT_FALSE(dispatcher.state().scrollIsActive);
}

TEST_F(DispatcherTest, ScrollAmountsAreTruncatedTowardZero)
{
    // -7.6 becomes -7, where rounding down would give -8, and 2.9 becomes 2.
    dispatcher.handleEvent(scrollBy(2.9, -7.6));

    EXPECT_THAT(posted(), ElementsAre("key 55 up", "scroll -7,2 phase 1"));
}

TEST_F(DispatcherTest, ScrollThatCannotBeCreatedLeavesTheGestureClosed)
{
    // The refusal would also swallow an ending event, so the posted lines alone could not show a
    // gesture left open; the state is checked for that.
    events.refuse = [](const SynthesizedEvent &e) { return std::holds_alternative<ScrollWheelEvent>(e); };

    dispatcher.handleEvent(scrollBy(0, 5));
    send({InputType::scrollEnd});

    EXPECT_FALSE(dispatcher.state().scrollIsActive);
    EXPECT_THAT(posted(), ElementsAre("key 55 up"));
}

TEST_F(DispatcherTest, ValuesNoBackendCanExpressAreIgnoredWhole)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The scroll amounts are not finite or do not fit in 32 bits with a sign: -2147483649 is one
    // below the lowest. The key codes lie just outside 0 to 65535, or far below it.
    std::vector<InputEvent> ignored = {scrollBy(nan, 0), scrollBy(0, inf),           scrollBy(-inf, 0),
                                       scrollBy(0, 3e9), scrollBy(-2147483649.0, 0), scrollBy(0, 1e308)};
    for (std::int64_t code : {std::int64_t{-1}, std::int64_t{65536}, std::numeric_limits<std::int64_t>::min()}) {
        InputEvent key = event(InputType::keyCode);
        key.keyCode = code;
        ignored.push_back(key);
    }
    for (InputType type : {InputType::setVolume, InputType::setBrightness}) {
        for (float level : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            InputEvent setLevel = event(type);
            setLevel.level = level;
            ignored.push_back(setLevel);
        }
    }
    // With the switcher held, a scroll that was merely cut short would still show, as it would
    // have posted "key 55 up" first. The values must be turned down before anything is released.
    send({InputType::cmdTab});
    events.posted.clear();

    for (const InputEvent &e : ignored) {
        dispatcher.handleEvent(e);
    }

    EXPECT_THAT(posted(), IsEmpty());
    EXPECT_THAT(system.calls, IsEmpty());
    EXPECT_TRUE(dispatcher.state().isCmdHeld);
    EXPECT_FALSE(dispatcher.state().scrollIsActive);
}

TEST_F(DispatcherTest, ScrollAtTheEdgesOfTheRangeIsPosted)
{
    // The range applies to the truncated amount: -2147483648.9 becomes -2147483648 and
    // 2147483647.9 becomes 2147483647, the two ends that still fit.
    dispatcher.handleEvent(scrollBy(-2147483648.9, 2147483647.9));

    EXPECT_THAT(posted(), ElementsAre("key 55 up", "scroll 2147483647,-2147483648 phase 1"));
}

// Keys and text.

TEST_F(DispatcherTest, RawKeyCodesArePressedUnchanged)
{
    // 0 is a key like any other and must not be taken for a missing code; 65535 is the highest
    // that is accepted. No modifier is added and no switcher key released around them.
    for (std::int64_t code : {std::int64_t{0}, std::int64_t{36}, std::int64_t{65535}}) {
        InputEvent key = event(InputType::keyCode);
        key.keyCode = code;
        dispatcher.handleEvent(key);
    }

    EXPECT_THAT(posted(),
                ElementsAre("key 0 down", "key 0 up", "key 36 down", "key 36 up", "key 65535 down", "key 65535 up"));
}

TEST_F(DispatcherTest, KeystrokeTypesItsWholeText)
{
    InputEvent text = event(InputType::keystroke);
    // The accented letter and the character beyond 16 bits, a surrogate pair in a QString, have to
    // arrive whole and in one event.
    text.text = QString::fromUtf8("h\u00e9llo \U0001F600");
    dispatcher.handleEvent(text);
    // An empty text that is set still makes a text event, unlike the missing text tested further
    // up.
    text.text = QString();
    dispatcher.handleEvent(text);

    // Two events and no key up: unlike a click, a keystroke releases the switcher only when it is
    // held. The assertion also guards the indexing below.
    ASSERT_EQ(events.posted.size(), 2u);
    EXPECT_EQ(std::get<TextEvent>(events.posted[0]).text, QString::fromUtf8("h\u00e9llo \U0001F600"));
    EXPECT_EQ(std::get<TextEvent>(events.posted[1]).text, QString());
}

// The chords of the original keyboard, key for key.

struct ChordCase {
    const char *name;
    InputType type;
    testing::TableLayout (*layout)();
    std::vector<std::string> expected;
};

class OriginalChordTest : public DispatcherTest, public ::testing::WithParamInterface<ChordCase> {};

TEST_P(OriginalChordTest, PostsTheChord)
{
    // The dispatcher was built before this line, so the test depends on it looking up the layout
    // when the event comes.
    layout = GetParam().layout();

    send({GetParam().type});

    EXPECT_EQ(posted(), GetParam().expected);
}

// The letters follow the layout: closing is key 13 on the US one and key 6 on the French, while
// key 12 quits on the US one and selects all on the French. Where the layout lacks the letter,
// nothing is posted, not even the modifier, so no key is left down. With two modifiers the flags
// add up: 0x100000 and 0x80000 give 0x180000. The names end up in the test names and so have to be
// unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Dispatcher, OriginalChordTest,
    ::testing::Values(
        ChordCase{"Spotlight",
                  InputType::spotlight,
                  testing::TableLayout::us,
                  {"key 55 down", "key 49 down 0x100000", "key 49 up 0x100000", "key 55 up"}},
        ChordCase{"MissionControl",
                  InputType::missionControl,
                  testing::TableLayout::us,
                  {"key 59 down", "key 126 down 0x40000", "key 126 up 0x40000", "key 59 up"}},
        ChordCase{"ToggleDock",
                  InputType::toggleDock,
                  testing::TableLayout::us,
                  {"key 55 down", "key 58 down", "key 2 down 0x180000", "key 2 up 0x180000", "key 58 up", "key 55 up"}},
        ChordCase{"CloseOnUs",
                  InputType::cmdClose,
                  testing::TableLayout::us,
                  {"key 55 down", "key 13 down 0x100000", "key 13 up 0x100000", "key 55 up"}},
        ChordCase{"NewTabOnUs",
                  InputType::cmdNewTab,
                  testing::TableLayout::us,
                  {"key 55 down", "key 17 down 0x100000", "key 17 up 0x100000", "key 55 up"}},
        ChordCase{"QuitOnUs",
                  InputType::cmdQuit,
                  testing::TableLayout::us,
                  {"key 55 down", "key 12 down 0x100000", "key 12 up 0x100000", "key 55 up"}},
        ChordCase{"SelectAllOnFrench",
                  InputType::cmdSelectAll,
                  testing::TableLayout::french,
                  {"key 55 down", "key 12 down 0x100000", "key 12 up 0x100000", "key 55 up"}},
        ChordCase{"CloseOnFrench",
                  InputType::cmdClose,
                  testing::TableLayout::french,
                  {"key 55 down", "key 6 down 0x100000", "key 6 up 0x100000", "key 55 up"}},
        ChordCase{"QuitWithoutTheLetterPostsNothing", InputType::cmdQuit, testing::TableLayout::russian, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The Linux desktop conventions.

class LinuxChordTest : public ::testing::Test, protected testing::RecordingServices {
protected:
    // The dispatcher is new for each run, but the recorded events belong to the fixture, so a test
    // that calls this twice has to clear them in between.
    std::vector<std::string> run(const QString &desktop, std::initializer_list<InputType> types,
                                 testing::TableLayout chosenLayout = testing::TableLayout::us())
    {
        layout = std::move(chosenLayout);
        CommandDispatcher dispatcher(commandServices(), responses, ShortcutProfile::linuxDesktop(desktop));
        for (InputType type : types) {
            InputEvent e;
            e.type = type;
            dispatcher.handleEvent(e);
        }
        return describe(events.posted);
    }
};

TEST_F(LinuxChordTest, SwitcherHoldsAltAndReleasesItWhereCommandWouldBe)
{
    // Key 58 with the flag 0x80000 takes the part that key 55 has in the original profile: it goes
    // down once for both presses, and the click lets it go before its buttons.
    EXPECT_THAT(run("GNOME", {InputType::cmdTab, InputType::cmdTab, InputType::click}),
                ElementsAre("key 58 down 0x80000", "key 48 down 0x80000", "key 48 up 0x80000", "key 48 down 0x80000",
                            "key 48 up 0x80000", "key 58 up", "mouse 1 at 500,400 button 0",
                            "mouse 2 at 500,400 button 0"));
}

TEST_F(LinuxChordTest, EditingShortcutsUseControlWithTheLayoutsLetter)
{
    // Key 59 with the flag 0x40000 is the modifier here, while the letters are those of the French
    // layout, 12 and 6, as in the original chords.
    EXPECT_THAT(run("GNOME", {InputType::cmdSelectAll, InputType::cmdClose}, testing::TableLayout::french()),
                ElementsAre("key 59 down", "key 12 down 0x40000", "key 12 up 0x40000", "key 59 up", "key 59 down",
                            "key 6 down 0x40000", "key 6 up 0x40000", "key 59 up"));
}

TEST_F(LinuxChordTest, LayoutsWithoutLatinLettersUseTheUsPosition)
{
    // Key 17 is the one the US layout gives for a new tab. The original profile posts nothing when
    // a layout lacks the letter; this one falls back to the position.
    EXPECT_THAT(run("GNOME", {InputType::cmdNewTab}, testing::TableLayout::russian()),
                ElementsAre("key 59 down", "key 17 down 0x40000", "key 17 up 0x40000", "key 59 up"));
}

TEST_F(LinuxChordTest, DesktopShortcutsFollowTheDesktop)
{
    struct Case {
        const char *desktop;
        InputType type;
        std::vector<std::string> expected;
    };
    // The desktop may be a list parted by colons, and a known name counts wherever it stands:
    // "ubuntu:GNOME" acts as "GNOME" and "X-Generic:KDE" as "KDE". On GNOME key 55 is pressed and
    // released by itself, with no second key.
    const Case cases[] = {
        {"GNOME", InputType::spotlight, {"key 55 down", "key 55 up"}},
        {"GNOME", InputType::missionControl, {"key 55 down", "key 55 up"}},
        {"ubuntu:GNOME", InputType::missionControl, {"key 55 down", "key 55 up"}},
        {"KDE", InputType::missionControl, {"key 55 down", "key 13 down 0x100000", "key 13 up 0x100000", "key 55 up"}},
        {"X-Generic:KDE",
         InputType::missionControl,
         {"key 55 down", "key 13 down 0x100000", "key 13 up 0x100000", "key 55 up"}},
        {"XFCE", InputType::toggleDock, {"key 55 down", "key 2 down 0x100000", "key 2 up 0x100000", "key 55 up"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " " + std::to_string(static_cast<int>(c.type)));
        // The lines of the row before would otherwise stand in front of this one's.
        events.posted.clear();
        EXPECT_EQ(run(c.desktop, {c.type}), c.expected);
    }
}

// Rows served by the system and clipboard services.

TEST_F(DispatcherTest, MediaKeysArePressedAndReleasedStopLikePlayPause)
{
    // Stop ends up as media key 16, the same as playPause, so the last pair repeats the fifth.
    send({InputType::volumeUp, InputType::volumeDown, InputType::brightnessUp, InputType::brightnessDown,
          InputType::playPause, InputType::next, InputType::previous, InputType::stop});

    EXPECT_THAT(posted(),
                ElementsAre("media 0 down", "media 0 up", "media 1 down", "media 1 up", "media 2 down", "media 2 up",
                            "media 3 down", "media 3 up", "media 16 down", "media 16 up", "media 17 down",
                            "media 17 up", "media 18 down", "media 18 up", "media 16 down", "media 16 up"));
}

TEST_F(DispatcherTest, MediaStateRepliesWithBothLevels)
{
    send({InputType::requestMediaState});

    ASSERT_EQ(responses.sent.size(), 1u);
    // The two levels differ, so a reply that swapped them would fail.
    EXPECT_EQ(responses.sent[0], (protocol::PeerResponse{"mediaState", true, 0.25f, 0.75f, std::nullopt}));
}

TEST_F(DispatcherTest, LevelsAreHandedOnOnlyWhenPresent)
{
    InputEvent volume = event(InputType::setVolume);
    InputEvent brightness = event(InputType::setBrightness);
    // These two carry no level and must leave no call behind; the list below has one call for each
    // setter, from the second round.
    dispatcher.handleEvent(volume);
    dispatcher.handleEvent(brightness);
    volume.level = 0.25f;
    // Handed on as it is: the dispatcher does not limit a finite level to 1.
    brightness.level = 1.5f;
    dispatcher.handleEvent(volume);
    dispatcher.handleEvent(brightness);
    send({InputType::toggleDisplay});

    EXPECT_THAT(system.calls,
                ElementsAre("setOutputVolume 0.250000", "setDisplayBrightness 1.500000", "toggleDisplaySleep"));
    EXPECT_THAT(responses.sent, IsEmpty());
}

TEST_F(DispatcherTest, CopyAndPasteReleaseTheSwitcherAndPressTheProfilesChords)
{
    send({InputType::cmdTab});
    events.posted.clear();

    // The copy releases the held switcher before its own chord. By the time of the paste nothing
    // is held, so its chord follows without another release.
    send({InputType::cmdCopy, InputType::cmdPaste});

    EXPECT_THAT(posted(),
                ElementsAre("key 55 up", "key 55 down", "key 8 down 0x100000", "key 8 up 0x100000", "key 55 up",
                            "key 55 down", "key 9 down 0x100000", "key 9 up 0x100000", "key 55 up"));
    // The copy sends no reply of its own; the single response belongs to the paste.
    EXPECT_THAT(responses.sent,
                ElementsAre(protocol::PeerResponse{"paste", true, std::nullopt, std::nullopt, std::nullopt}));
}

TEST_F(DispatcherTest, AppVersionIsCheckedWithItsText)
{
    InputEvent version = event(InputType::appVersion);
    version.text = QStringLiteral("1.2.3");

    dispatcher.handleEvent(version);

    EXPECT_THAT(versionCheck.versions, ElementsAre(QStringLiteral("1.2.3")));
    // A version check touches no key, so a switcher held at that moment would stay held.
    EXPECT_THAT(posted(), IsEmpty());
}

} // namespace
} // namespace quillfern::control
