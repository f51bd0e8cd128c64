#include "ControlDoubles.h"
#include "ManualClock.h"
#include "RecordingDevices.h"

#include "control/CommandDispatcher.h"
#include "control/EventServices.h"
#include "control/InputQueueBound.h"
#include "control/ShortcutProfile.h"
#include "control/VirtualKey.h"
#include "platform/linux/input/TrackedPointerLocation.h"
#include "platform/linux/uinput/PacedWriter.h"
#include "platform/linux/uinput/UInputEventServices.h"
#include "platform/linux/xkb/CompiledKeymap.h"
#include "platform/linux/xkb/KeymapLayout.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <algorithm>
#include <limits>

namespace quillfern::platform::uinput::testing {
namespace {

using control::KeyboardEvent;
using control::MediaKey;
using control::MediaKeyEvent;
using control::MouseEvent;
using control::MouseEventType;
using control::Point;
using control::ScrollWheelEvent;
using control::TextEvent;
namespace EventFlags = control::EventFlags;
namespace ScrollPhase = control::ScrollPhase;
using protocol::InputEvent;
using protocol::InputType;

xkb::XkbRuleNames layoutNamed(const char *layout)
{
    return xkb::XkbRuleNames{{}, {}, QString::fromLatin1(layout), {}, {}};
}

// Deltas not given stay unset rather than becoming zero, so a click or a shortcut reaches the
// dispatcher as an event that carries no movement at all.
InputEvent phoneEvent(InputType type, std::optional<double> dx = {}, std::optional<double> dy = {})
{
    InputEvent event;
    event.type = type;
    event.dx = dx;
    event.dy = dy;
    return event;
}

// The backend on a fixed layout, writing to socket pairs, driven by the
// dispatcher as in the application.
struct UInputBackend {
    explicit UInputBackend(const char *layoutName)
        : keymap(layoutNamed(layoutName))
        , events(devices.opener(), keymap, clock)
        , pointer(events)
        , layout(keymap)
        , dispatcher(others.commandServices(events, pointer, layout, clock), others.responses,
                     control::ShortcutProfile::linuxDesktop(QStringLiteral("GNOME")))
    {
    }

    // The events go in one after the other without the clock moving or the event loop running in
    // between, as a quick gesture would.
    void send(const std::vector<InputEvent> &phoneEvents)
    {
        for (const InputEvent &event : phoneEvents) {
            dispatcher.handleEvent(event);
        }
    }

    RecordingDevices devices;
    // Bursts end only when the test moves it.
    control::testing::ManualClock clock;
    xkb::CompiledKeymap keymap;
    UInputEventServices events;
    TrackedPointerLocation pointer;
    xkb::KeymapLayout layout;
    control::testing::ServicesBesideInput others;
    control::CommandDispatcher dispatcher;
};

class UInputTest : public ::testing::Test {
protected:
    UInputBackend backend{"us"};
    // Moves the clock on burst by burst until `count` records were written,
    // each burst no bigger than the writer allows, and returns them.
    std::vector<Record> recordsBurstByBurst(std::size_t count)
    {
        // Whatever went out within post() is already there, so it is collected before the clock is
        // touched.
        std::vector<Record> written = devices.takeRecords();
        while (written.size() < count) {
            backend.clock.advance(PacedWriter::burstInterval);
            // Waiting for one record is enough to get the next burst: the clock stands still
            // again, so no further burst can follow before the next round.
            const std::vector<Record> burst = devices.waitForRecords(1);
            // An empty result means the wait timed out. Leaving the loop hands back a short list
            // for the caller's comparison to fail on, instead of waiting for ever.
            if (burst.empty()) {
                break;
            }
            EXPECT_LE(burst.size(), PacedWriter::recordsPerBurst);
            written = joined({written, burst});
        }
        // May hold more than `count` records, as the last burst is kept whole.
        return written;
    }

    // What still waits in the writer goes out before a key posted now, so
    // the key coming out alone, once the clock allows a burst, shows that
    // nothing waited.
    void expectNothingWaits()
    {
        // An ASSERT that fails here leaves this helper only, not the test that called it.
        ASSERT_TRUE(services.post(KeyboardEvent{control::VirtualKey::ansiC, true, 0}));
        ASSERT_TRUE(services.post(KeyboardEvent{control::VirtualKey::ansiC, false, 0}));
        // The test may have used up the current burst already, so a new one is opened for the four
        // records of the tap.
        clock.advance(PacedWriter::burstInterval);
        // The wait ends once four records are in. Older records would come first and take the
        // place of the tap, so the comparison would fail on them.
        EXPECT_EQ(devices.waitForRecords(keyTap(KEY_C).size()), keyTap(KEY_C))
            << "records dropped by releaseAll came out";
    }

    // Short names for parts of the backend. They have to stay below it, because members are
    // initialised in the order they are declared.
    UInputEventServices &services = backend.events;
    RecordingDevices &devices = backend.devices;
    control::testing::ManualClock &clock = backend.clock;
};

// ---- Pointer, through the dispatcher ----

struct PointerCase {
    const char *name;
    std::vector<InputEvent> phoneEvents;
    std::vector<Record> records;
    // Where the tracked pointer ends up, in whole points; fractions still waiting for the next
    // move do not show in it.
    Point finalPosition;
};

// GoogleTest finds this overload through the namespace of its argument and prints the case by
// name. Without it a failure would show the bytes of the struct.
void PrintTo(const PointerCase &value, std::ostream *out)
{
    *out << value.name;
}

class PointerTest : public ::testing::TestWithParam<PointerCase> {};

// The clock never moves here, so a case can expect only as many records as go out in the first
// burst.
TEST_P(PointerTest, PhoneGesturesMoveByTheWholePointStepsAndPressButtonsWhereThePointerIs)
{
    UInputBackend backend("us");
    backend.send(GetParam().phoneEvents);
    EXPECT_EQ(backend.devices.takeRecords(), GetParam().records);
    EXPECT_EQ(backend.pointer.cursorLocation(), GetParam().finalPosition);
}

// In the drag, the move by (6, -2) becomes (3, -1) and the one by (4, 10) becomes (2, 5), which
// add up to the final (5, 4). In the last case x collects 0.5 + 0.5 = 1 and is written, while y
// has 0.5 and waits; the first move alone writes nothing, not even a sync record. The lambda makes
// the case names part of the test names, so they must be unique and without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Gestures, PointerTest,
    ::testing::Values(PointerCase{"click", {phoneEvent(InputType::click)}, keyTap(BTN_LEFT), {0, 0}},
                      PointerCase{"rightClick", {phoneEvent(InputType::rightClick)}, keyTap(BTN_RIGHT), {0, 0}},
                      PointerCase{"doubleClick",
                                  {phoneEvent(InputType::doubleClick)},
                                  joined({keyTap(BTN_LEFT), keyTap(BTN_LEFT)}),
                                  {0, 0}},
                      // The phone's deltas count half.
                      PointerCase{"drag",
                                  {phoneEvent(InputType::dragStart), phoneEvent(InputType::move, 6, -2),
                                   phoneEvent(InputType::move, 4, 10), phoneEvent(InputType::dragEnd)},
                                  joined({keyFrame(BTN_LEFT, true),
                                          {relRecord(REL_X, 3), relRecord(REL_Y, -1), synRecord()},
                                          {relRecord(REL_X, 2), relRecord(REL_Y, 5), synRecord()},
                                          keyFrame(BTN_LEFT, false)}),
                                  {5, 4}},
                      PointerCase{"clickAfterAMoveStaysWhereTheMoveWent",
                                  {phoneEvent(InputType::move, -20, 0), phoneEvent(InputType::click)},
                                  joined({{relRecord(REL_X, -10), synRecord()}, keyTap(BTN_LEFT)}),
                                  {-10, 0}},
                      PointerCase{"halfPointsWaitForTheNextMoveWithoutAnEmptyFrame",
                                  {phoneEvent(InputType::move, 1, 0), phoneEvent(InputType::move, 1, 1)},
                                  {relRecord(REL_X, 1), synRecord()},
                                  {1, 0}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UInputTest, PostMouseAwayFromTheTrackedPositionMovesThereFirst)
{
    // Motion records carry whole numbers, so the target is rounded to the nearest point: 10.4
    // gives 10 and -3.6 gives -4, where cutting off the fraction would give -3.
    ASSERT_TRUE(services.post(MouseEvent{MouseEventType::rightMouseDown, Point{10.4, -3.6}}));
    // The pointer is at (10, -4) by now, so this release needs no motion frame and the two button
    // frames form a plain tap.
    ASSERT_TRUE(services.post(MouseEvent{MouseEventType::rightMouseUp, Point{10, -4}}));
    EXPECT_EQ(devices.takeRecords(),
              joined({{relRecord(REL_X, 10), relRecord(REL_Y, -4), synRecord()}, keyTap(BTN_RIGHT)}));
    EXPECT_EQ(services.trackedPosition(), (Point{10, -4}));
}

TEST_F(UInputTest, PostMouseToAPositionThatIsNoNumberIsRefused)
{
    // One coordinate that is not finite is enough to refuse the event, whichever axis it is on.
    EXPECT_FALSE(
        services.post(MouseEvent{MouseEventType::mouseMoved, Point{std::numeric_limits<double>::quiet_NaN(), 1}}));
    EXPECT_FALSE(
        services.post(MouseEvent{MouseEventType::leftMouseDown, Point{1, std::numeric_limits<double>::infinity()}}));
    // A refused event leaves no trace: no motion, no button press from the second event, and a
    // tracked position that later motion can still be measured from.
    EXPECT_EQ(devices.takeRecords(), std::vector<Record>{});
    EXPECT_EQ(services.trackedPosition(), (Point{0, 0}));
}

// ---- Scrolling ----

struct ScrollCase {
    const char *name;
    // Each event gives the vertical amount, the horizontal amount and the phase, in that order.
    std::vector<ScrollWheelEvent> events;
    std::vector<Record> records;
};

void PrintTo(const ScrollCase &value, std::ostream *out)
{
    *out << value.name;
}

// Takes the parameter through WithParamInterface because UInputTest already derives from Test;
// TestWithParam would bring in a second Test base.
class ScrollTest : public UInputTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(ScrollTest, PostsHighResolutionMovementAndTheWholeClicksOfTheGesture)
{
    for (const ScrollWheelEvent &event : GetParam().events) {
        // Success is expected of events that write nothing too, such as the end of a gesture or an
        // amount of zero.
        ASSERT_TRUE(services.post(event));
    }
    EXPECT_EQ(devices.takeRecords(), GetParam().records);
}

// One unit of scrolling is 6 high-resolution units, and 120 of those make a click. So -45 gives
// -270 and two whole clicks down, with -30 left over. Within a gesture, 15, 15 and 10 give 90, 90
// and 60: the sum reaches 180 at the second event, which writes one click and keeps 60, and the
// third brings that to 120 and another click. Horizontal amounts change sign on the way. The huge
// amount stops at -12000, which is exactly 100 clicks, so both scales still agree.
INSTANTIATE_TEST_SUITE_P(
    Amounts, ScrollTest,
    ::testing::Values(
        ScrollCase{"positiveVerticalTurnsTheWheelUp",
                   {{20, 0, ScrollPhase::began}},
                   {relRecord(REL_WHEEL_HI_RES, 120), relRecord(REL_WHEEL, 1), synRecord()}},
        ScrollCase{"negativeVerticalTurnsItDown",
                   {{-45, 0, ScrollPhase::began}},
                   {relRecord(REL_WHEEL_HI_RES, -270), relRecord(REL_WHEEL, -2), synRecord()}},
        ScrollCase{"positiveHorizontalScrollsLeft",
                   {{0, 20, ScrollPhase::began}},
                   {relRecord(REL_HWHEEL_HI_RES, -120), relRecord(REL_HWHEEL, -1), synRecord()}},
        ScrollCase{"bothAxesInOneFrame",
                   {{20, -40, ScrollPhase::began}},
                   {relRecord(REL_WHEEL_HI_RES, 120), relRecord(REL_WHEEL, 1), relRecord(REL_HWHEEL_HI_RES, 240),
                    relRecord(REL_HWHEEL, 2), synRecord()}},
        ScrollCase{"remainderCarriesOverWithinAGesture",
                   {{15, 0, ScrollPhase::began}, {15, 0, ScrollPhase::changed}, {10, 0, ScrollPhase::changed}},
                   {relRecord(REL_WHEEL_HI_RES, 90), synRecord(), relRecord(REL_WHEEL_HI_RES, 90),
                    relRecord(REL_WHEEL, 1), synRecord(), relRecord(REL_WHEEL_HI_RES, 60), relRecord(REL_WHEEL, 1),
                    synRecord()}},
        ScrollCase{"aNewGestureStartsWithoutTheRemainder",
                   {{15, 0, ScrollPhase::began}, {10, 0, ScrollPhase::began}},
                   {relRecord(REL_WHEEL_HI_RES, 90), synRecord(), relRecord(REL_WHEEL_HI_RES, 60), synRecord()}},
        ScrollCase{"theEndWritesNothingAndClearsTheRemainder",
                   {{15, 0, ScrollPhase::began}, {0, 0, ScrollPhase::ended}, {10, 0, ScrollPhase::changed}},
                   {relRecord(REL_WHEEL_HI_RES, 90), synRecord(), relRecord(REL_WHEEL_HI_RES, 60), synRecord()}},
        ScrollCase{"nothingToScrollWritesNothing", {{0, 0, ScrollPhase::began}}, {}},
        ScrollCase{"aHugeAmountIsCutShortOnBothScales",
                   {{std::numeric_limits<std::int32_t>::min(), 0, ScrollPhase::began}},
                   {relRecord(REL_WHEEL_HI_RES, -12000), relRecord(REL_WHEEL, -100), synRecord()}}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Media keys ----

struct MediaKeyCase {
    const char *name;
    MediaKey key;
    std::uint16_t code;
};

void PrintTo(const MediaKeyCase &value, std::ostream *out)
{
    *out << value.name;
}

class MediaKeyTest : public UInputTest, public ::testing::WithParamInterface<MediaKeyCase> {};

// The press and the release are posted separately, and each has to write a frame of its own for
// the pair to equal a tap.
TEST_P(MediaKeyTest, PressesItsKeyDownThenUp)
{
    ASSERT_TRUE(services.post(MediaKeyEvent{GetParam().key, true}));
    ASSERT_TRUE(services.post(MediaKeyEvent{GetParam().key, false}));
    EXPECT_EQ(devices.takeRecords(), keyTap(GetParam().code));
}

INSTANTIATE_TEST_SUITE_P(Keys, MediaKeyTest,
                         ::testing::Values(MediaKeyCase{"soundUp", MediaKey::soundUp, KEY_VOLUMEUP},
                                           MediaKeyCase{"soundDown", MediaKey::soundDown, KEY_VOLUMEDOWN},
                                           MediaKeyCase{"brightnessUp", MediaKey::brightnessUp, KEY_BRIGHTNESSUP},
                                           MediaKeyCase{"brightnessDown", MediaKey::brightnessDown, KEY_BRIGHTNESSDOWN},
                                           MediaKeyCase{"play", MediaKey::play, KEY_PLAYPAUSE},
                                           MediaKeyCase{"next", MediaKey::next, KEY_NEXTSONG},
                                           MediaKeyCase{"previous", MediaKey::previous, KEY_PREVIOUSSONG}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- Keys by virtual key code ----

TEST_F(UInputTest, PostKeyboardHoldsTheModifiersOfItsFlagsAroundTheKeyPress)
{
    // The modifiers surround the press only: Shift and Meta go down, C goes down, then they come
    // up in reverse order while C is still held. The release below carries the same flags but must
    // not press them again, so it adds a single frame.
    ASSERT_TRUE(
        services.post(KeyboardEvent{control::VirtualKey::ansiC, true, EventFlags::shift | EventFlags::command}));
    ASSERT_TRUE(
        services.post(KeyboardEvent{control::VirtualKey::ansiC, false, EventFlags::shift | EventFlags::command}));
    EXPECT_EQ(devices.takeRecords(),
              joined({keyFrame(KEY_LEFTSHIFT, true), keyFrame(KEY_LEFTMETA, true), keyFrame(KEY_C, true),
                      keyFrame(KEY_LEFTMETA, false), keyFrame(KEY_LEFTSHIFT, false), keyFrame(KEY_C, false)}));
}

// A modifier the phone holds itself, left or right, must neither be pressed
// a second time nor let go of when the flagged key is done.
TEST_F(UInputTest, PostKeyboardLeavesModifiersThePhoneHoldsAlone)
{
    constexpr std::uint16_t rightShift = 0x3C;
    // The flag here describes the very key being pressed. It must not bring down the left Shift as
    // well.
    ASSERT_TRUE(services.post(KeyboardEvent{rightShift, true, EventFlags::shift}));
    // The right Shift already satisfies the flag, so the A goes out as a bare tap.
    ASSERT_TRUE(services.post(KeyboardEvent{control::VirtualKey::ansiA, true, EventFlags::shift}));
    ASSERT_TRUE(services.post(KeyboardEvent{control::VirtualKey::ansiA, false, EventFlags::shift}));
    ASSERT_TRUE(services.post(KeyboardEvent{rightShift, false, 0}));
    EXPECT_EQ(devices.takeRecords(),
              joined({keyFrame(KEY_RIGHTSHIFT, true), keyTap(KEY_A), keyFrame(KEY_RIGHTSHIFT, false)}));
}

TEST_F(UInputTest, PostKeyboardRefusesKeysOutsideTheTableAndPressesThoseBeyondXKeycodes)
{
    constexpr std::uint16_t unassigned = 0x34;
    constexpr std::uint16_t function = 0x3F;
    // Two kinds of unknown code are tried: one in the midst of those that other tests press, and
    // one far above them.
    EXPECT_FALSE(services.post(KeyboardEvent{unassigned, true, 0}));
    EXPECT_FALSE(services.post(KeyboardEvent{0x1000, true, 0}));
    // KEY_FN is 464, while X keycodes are the evdev code plus 8 and end at 255. The press
    // therefore shows that the way to the device does not pass through X keycodes.
    ASSERT_TRUE(services.post(KeyboardEvent{function, true, 0}));
    EXPECT_EQ(devices.takeRecords(), keyFrame(KEY_FN, true));
}

// ---- Typed text ----

struct TextCase {
    const char *name;
    const char *layout;
    const char *text;
    std::vector<Record> records;
    // What post() returns: false when some character could not be typed, even though the others
    // were.
    bool complete;
};

void PrintTo(const TextCase &value, std::ostream *out)
{
    *out << value.name;
}

class TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTest, TypesEachCharacterOnTheKeyAndLevelOfTheLayout)
{
    UInputBackend backend(GetParam().layout);
    // Stops here if the layout does not compile, so that a keymap problem is not mistaken for
    // wrong typing.
    ASSERT_TRUE(backend.keymap.isValid());
    EXPECT_EQ(backend.events.post(TextEvent{QString::fromUtf8(GetParam().text)}), GetParam().complete);
    EXPECT_EQ(backend.devices.takeRecords(), GetParam().records);
}

// The modifier stays down until the key is up again. This is the order for typed text and
// shortcuts; a key event with flags lets go of its modifiers while the key is still down.
std::vector<Record> held(std::uint16_t modifier, std::uint16_t key)
{
    return joined({keyFrame(modifier, true), keyTap(key), keyFrame(modifier, false)});
}

// Each shifted character presses and releases Shift for itself, so "A!" takes two full chords of
// eight records. In the last case the two characters without a key are skipped, a and b are still
// typed, and the result is false.
INSTANTIATE_TEST_SUITE_P(
    Layouts, TextTest,
    ::testing::Values(
        TextCase{"usShifted", "us", "A!", joined({held(KEY_LEFTSHIFT, KEY_A), held(KEY_LEFTSHIFT, KEY_1)}), true},
        TextCase{"frenchUnshiftedAccent", "fr", "é", keyTap(KEY_2), true},
        // The third level comes from the right Alt key, the AltGr of the
        // layout, which the device has; not from the keymap's own level-three
        // key, which it has not.
        TextCase{"frenchAltGr", "fr", "@", held(KEY_RIGHTALT, KEY_0), true},
        TextCase{"frenchLettersMoved", "fr", "aq", joined({keyTap(KEY_Q), keyTap(KEY_A)}), true},
        TextCase{"lineBreaksAndTabsAreKeys", "us", "a\n\tb",
                 joined({keyTap(KEY_A), keyTap(KEY_ENTER), keyTap(KEY_TAB), keyTap(KEY_B)}), true},
        // The euro sign of the us keymap sits on a key beyond the device's.
        TextCase{"charactersTheLayoutLacksAreLeftOut", "us", "a€天b", joined({keyTap(KEY_A), keyTap(KEY_B)}), false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(UInputTest, PostTextKeepsAModifierThePhoneHolds)
{
    ASSERT_TRUE(services.post(KeyboardEvent{control::VirtualKey::shift, true, 0}));
    // Typing "A" needs Shift, which is down already. It is neither pressed again nor released
    // afterwards, so the phone's own hold outlives the text.
    ASSERT_TRUE(services.post(TextEvent{QStringLiteral("A")}));
    EXPECT_EQ(devices.takeRecords(), joined({keyFrame(KEY_LEFTSHIFT, true), keyTap(KEY_A)}));
}

TEST(UInputTextTest, PostTextOnALayoutThatDoesNotCompileIsRefused)
{
    RecordingDevices devices;
    const xkb::CompiledKeymap keymap(layoutNamed("no-such-layout"));
    const control::SteadyClock clock{};
    UInputEventServices services(devices.opener(), keymap, clock);
    EXPECT_FALSE(keymap.isValid());
    EXPECT_FALSE(services.post(TextEvent{QStringLiteral("a")}));
    EXPECT_EQ(devices.takeRecords(), std::vector<Record>{});
}

// The desktop reads a device's records into a buffer of about 128; a long
// text written at once would overrun it.
TEST_F(UInputTest, PostTextLongerThanABurstGoesOutInBurstsAndWhatFollowsWaitsItsTurn)
{
    // 200 taps of four records make 800, many times what a burst may hold.
    const QString text(200, QLatin1Char('a'));
    std::vector<Record> expected;
    for (int i = 0; i < text.size(); ++i) {
        expected = joined({expected, keyTap(KEY_A)});
    }
    expected = joined({expected, keyFrame(BTN_LEFT, true)});

    ASSERT_TRUE(services.post(TextEvent{text}));
    // The button press is posted while text is waiting. It has to queue behind the last tap, or
    // the click would land in the middle of the typing.
    ASSERT_TRUE(services.post(MouseEvent{MouseEventType::leftMouseDown, Point{0, 0}}));
    EXPECT_EQ(recordsBurstByBurst(expected.size()), expected);
}

// As the application has it, on the machine's clock: the bursts follow one
// another in real time and the text comes out whole.
TEST(UInputSteadyClockTest, ATextLongerThanABurstComesOutWholeAsTimePasses)
{
    RecordingDevices devices;
    const xkb::CompiledKeymap keymap(layoutNamed("us"));
    const control::SteadyClock clock{};
    UInputEventServices services(devices.opener(), keymap, clock);
    const QString text(200, QLatin1Char('a'));
    std::vector<Record> expected;
    for (int i = 0; i < text.size(); ++i) {
        expected = joined({expected, keyTap(KEY_A)});
    }

    ASSERT_TRUE(services.post(TextEvent{text}));
    EXPECT_EQ(devices.waitForRecords(expected.size()), expected);
}

TEST_F(UInputTest, ReleaseAllLetsGoOfEverythingTheDeviceHoldsAndDropsTheTextStillWaiting)
{
    ASSERT_TRUE(services.post(KeyboardEvent{control::VirtualKey::option, true, 0}));
    ASSERT_TRUE(services.post(MouseEvent{MouseEventType::leftMouseDown, Point{0, 0}}));
    EXPECT_EQ(devices.takeRecords(), joined({keyFrame(KEY_LEFTALT, true), keyFrame(BTN_LEFT, true)}));
    // The text starts a burst of its own, which ends in the middle of the
    // shifted A: Shift and A are down, their releases wait.
    clock.advance(PacedWriter::burstInterval);
    static_assert(PacedWriter::recordsPerBurst % 4 == 0, "taps of four records fill the burst up to the A");
    // The taps leave exactly four records free, which Shift down and A down then fill. Were a
    // burst 64 records, 15 taps would take 60 of them. The 50 characters behind the A make sure
    // that text is still waiting when releaseAll is called.
    const qsizetype tapsBefore = (PacedWriter::recordsPerBurst - 4) / 4;
    ASSERT_TRUE(services.post(
        TextEvent{QString(tapsBefore, QLatin1Char('a')) + QStringLiteral("A") + QString(50, QLatin1Char('a'))}));
    const std::vector<Record> burst = devices.takeRecords();
    // Checks that the burst really was cut between the press of A and its release; otherwise the
    // releases expected below would prove little.
    ASSERT_EQ(std::vector<Record>(burst.end() - 4, burst.end()),
              joined({keyFrame(KEY_LEFTSHIFT, true), keyFrame(KEY_A, true)}));

    services.releaseAll();
    // The clock has not moved since the full burst, so these releases do not wait for the next
    // one. They come by rising key code, 30, 42, 56 and 272, not in the order of the presses.
    EXPECT_EQ(devices.takeRecords(), joined({keyFrame(KEY_A, false), keyFrame(KEY_LEFTSHIFT, false),
                                             keyFrame(KEY_LEFTALT, false), keyFrame(BTN_LEFT, false)}));
    services.releaseAll();
    EXPECT_EQ(devices.takeRecords(), std::vector<Record>{}) << "nothing is held any more";
    expectNothingWaits();
}

// ---- When the phone is gone or floods the backend, through the interface a link knows ----

// The keys and buttons that `records` leave down, by code.
std::vector<std::uint16_t> leftDown(const std::vector<Record> &records)
{
    xkb::EvdevKeySet down;
    for (const Record &record : records) {
        if (record.type == EV_KEY) {
            down.set(record.code, record.value != 0);
        }
    }
    std::vector<std::uint16_t> codes;
    for (std::size_t code = 0; code < down.size(); ++code) {
        if (down.test(code)) {
            codes.push_back(static_cast<std::uint16_t>(code));
        }
    }
    return codes;
}

class LinkEndTest : public UInputTest {
protected:
    // The same object seen as the control interface, so these tests can call nothing that a link
    // could not.
    control::EventServices &events = services;
};

TEST_F(LinkEndTest, TypingStopsWhenReleaseAllReturnsAndNoKeyStaysDown)
{
    // 14 characters repeated 200 times need at least 11200 records, so much of the text is still
    // waiting after the four bursts let out below.
    ASSERT_TRUE(events.post(TextEvent{QStringLiteral("Hello, World! ").repeated(200)}));
    std::vector<Record> written = recordsBurstByBurst(4 * PacedWriter::recordsPerBurst);
    ASSERT_GE(written.size(), 4 * PacedWriter::recordsPerBurst);
    events.releaseAll();
    // The releases only make sense together with the presses before them, so the whole history is
    // put together before looking for keys left down.
    written = joined({written, devices.takeRecords()});
    EXPECT_EQ(leftDown(written), std::vector<std::uint16_t>{});
    expectNothingWaits();
}

// The ends of a drag and of the switcher that the phone queued behind a text
// never come; releaseAll lets go of Alt and the button at once instead.
TEST_F(LinkEndTest, HeldModifierAndDragButtonComeUpAtOnceAndTheirQueuedReleasesAreDropped)
{
    ASSERT_TRUE(events.post(KeyboardEvent{control::VirtualKey::option, true, 0}));
    ASSERT_TRUE(events.post(MouseEvent{MouseEventType::leftMouseDown, Point{0, 0}}));
    ASSERT_TRUE(events.post(MouseEvent{MouseEventType::leftMouseDragged, Point{30, 20}}));
    ASSERT_TRUE(events.post(TextEvent{QString(200, QLatin1Char('a'))}));
    // This release and the one of the option key line up behind the text, so neither has reached
    // the device when the check below finds both still down.
    ASSERT_TRUE(events.post(MouseEvent{MouseEventType::leftMouseUp, Point{30, 20}}));
    ASSERT_TRUE(events.post(KeyboardEvent{control::VirtualKey::option, false, 0}));
    ASSERT_EQ(leftDown(devices.takeRecords()), (std::vector<std::uint16_t>{KEY_LEFTALT, BTN_LEFT}));

    events.releaseAll();
    EXPECT_EQ(devices.takeRecords(), joined({keyFrame(KEY_LEFTALT, false), keyFrame(BTN_LEFT, false)}));
    expectNothingWaits();
}

// Two phones type at once and one leaves: the other's text comes out whole
// and in order, and the leaving phone's Shift, held in the middle of a
// capital, comes up at once rather than shifting the other's letters.
TEST_F(LinkEndTest, APhonesEndDropsOnlyWhatThatPhoneSent)
{
    constexpr control::PhoneId leaving = 1;
    constexpr control::PhoneId staying = 2;
    static_assert(PacedWriter::recordsPerBurst % 4 == 0, "taps of four records fill the burst up to the B");
    const qsizetype tapsBefore = (PacedWriter::recordsPerBurst - 4) / 4;
    ASSERT_TRUE(events.post(
        TextEvent{QString(tapsBefore, QLatin1Char('a')) + QStringLiteral("B") + QString(50, QLatin1Char('a'))},
        leaving));
    const QString stayingText = QStringLiteral("abc").repeated(20);
    ASSERT_TRUE(events.post(TextEvent{stayingText}, staying));
    ASSERT_TRUE(events.post(TextEvent{QStringLiteral("never")}, leaving));
    const std::vector<Record> burst = devices.takeRecords();
    ASSERT_EQ(std::vector<Record>(burst.end() - 4, burst.end()),
              joined({keyFrame(KEY_LEFTSHIFT, true), keyFrame(KEY_B, true)}));

    events.endPhone(leaving);
    EXPECT_EQ(devices.takeRecords(), joined({keyFrame(KEY_LEFTSHIFT, false), keyFrame(KEY_B, false)}));
    std::vector<Record> expected;
    for (int i = 0; i < 20; ++i) {
        expected = joined({expected, keyTap(KEY_A), keyTap(KEY_B), keyTap(KEY_C)});
    }
    EXPECT_EQ(recordsBurstByBurst(expected.size()), expected);
    expectNothingWaits();
}

// One phone moved the pointer and leaves while another's capital is half
// written: Shift is down and the B waits. Letting go of Shift at once would
// type that phone's B as a small one; its own release lets go of it instead.
TEST_F(LinkEndTest, APhonesEndLeavesAnotherPhonesKeystrokeUnderWayAsItWasBuilt)
{
    constexpr control::PhoneId leaving = 1;
    constexpr control::PhoneId staying = 2;
    ASSERT_TRUE(events.post(MouseEvent{MouseEventType::mouseMoved, Point{10, 10}}, leaving));
    ASSERT_TRUE(events.post(MouseEvent{MouseEventType::mouseMoved, Point{20, 20}}, leaving));
    // Two motion frames of three records leave room for ten taps of four and
    // the Shift of the B.
    constexpr std::size_t motionRecords = 2 * 3;
    static_assert((PacedWriter::recordsPerBurst - motionRecords - 2) % 4 == 0, "the burst ends after Shift");
    const qsizetype tapsBefore = (PacedWriter::recordsPerBurst - motionRecords - 2) / 4;
    ASSERT_TRUE(events.post(
        TextEvent{QString(tapsBefore, QLatin1Char('a')) + QStringLiteral("B") + QString(50, QLatin1Char('a'))},
        staying));
    const std::vector<Record> burst = devices.takeRecords();
    ASSERT_EQ(std::vector<Record>(burst.end() - 2, burst.end()), keyFrame(KEY_LEFTSHIFT, true));

    events.endPhone(leaving);
    EXPECT_EQ(devices.takeRecords(), std::vector<Record>{}) << "the staying phone's Shift came up under its B";
    std::vector<Record> expected =
        joined({keyFrame(KEY_B, true), keyFrame(KEY_B, false), keyFrame(KEY_LEFTSHIFT, false)});
    for (int i = 0; i < 50; ++i) {
        expected = joined({expected, keyTap(KEY_A)});
    }
    EXPECT_EQ(recordsBurstByBurst(expected.size()), expected);
    expectNothingWaits();
}

// The first burst of the first text goes out within post(); the clock stands
// still, so no other burst does.
constexpr std::size_t writtenAtOnce = PacedWriter::recordsPerBurst;

// A phone sending long texts faster than they can be typed: the writer takes
// no more than its bound, and the backend is overloaded until releaseAll
// drops what waits.
TEST_F(LinkEndTest, TextsBeyondTheBoundAreRefusedUntilReleaseAll)
{
    const QString text(60000, QLatin1Char('a'));
    const std::size_t recordsPerText = 4 * static_cast<std::size_t>(text.size());
    int accepted = 0;
    // The loop goes on after the first refusal, so the count also shows that no later text slips
    // in. A text of 240000 records is taken whole or not at all, which is why the expected number
    // is a division rounded down.
    for (int post = 0; post < 200; ++post) {
        accepted += events.post(TextEvent{text}) ? 1 : 0;
    }
    EXPECT_EQ(static_cast<std::size_t>(accepted),
              (UInputEventServices::maxWaitingRecords + writtenAtOnce) / recordsPerText);
    EXPECT_TRUE(events.isOverloaded());
    // Once a text was refused, even a single key of two records is turned away, whether or not it
    // would fit. Only releaseAll ends this state.
    EXPECT_FALSE(events.post(KeyboardEvent{control::VirtualKey::ansiA, true, 0}));

    events.releaseAll();
    EXPECT_FALSE(events.isOverloaded());
    // Discards the first burst and the releases, so that the last comparison sees the new key
    // alone.
    devices.takeRecords();
    clock.advance(PacedWriter::burstInterval);
    ASSERT_TRUE(events.post(KeyboardEvent{control::VirtualKey::ansiA, true, 0}));
    ASSERT_TRUE(events.post(KeyboardEvent{control::VirtualKey::ansiA, false, 0}));
    EXPECT_EQ(devices.takeRecords(), keyTap(KEY_A));
}

// How the input still waiting is dropped: a phone's end drops that phone's,
// releaseAll everyone's.
struct WaitingDropCase {
    const char *name;
    std::function<void(control::EventServices &, control::PhoneId)> drop;
};

void PrintTo(const WaitingDropCase &value, std::ostream *out)
{
    *out << value.name;
}

const WaitingDropCase waitingDropCases[] = {
    {"thePhonesEnd", [](control::EventServices &events, control::PhoneId phone) { events.endPhone(phone); }},
    {"releaseAll", [](control::EventServices &events, control::PhoneId) { events.releaseAll(); }},
};

class DroppedMotionTest : public LinkEndTest, public ::testing::WithParamInterface<WaitingDropCase> {};

// Motion waiting behind a text is dropped: the pointer never makes it, so
// the next move lands where it aimed rather than as far off as the dropped
// motion went.
TEST_P(DroppedMotionTest, LeavesTheTrackedPointerWhereTheDeviceIs)
{
    constexpr control::PhoneId leaving = 1;
    constexpr control::PhoneId staying = 2;
    ASSERT_TRUE(events.post(TextEvent{QString(2 * PacedWriter::recordsPerBurst, QLatin1Char('a'))}, leaving));
    ASSERT_TRUE(events.post(MouseEvent{MouseEventType::mouseMoved, Point{300, 200}}, leaving));
    GetParam().drop(events, leaving);
    devices.takeRecords();

    clock.advance(PacedWriter::burstInterval);
    ASSERT_TRUE(events.post(MouseEvent{MouseEventType::mouseMoved, Point{50, 40}}, staying));
    EXPECT_EQ(devices.waitForRecords(3), joined({{relRecord(REL_X, 50), relRecord(REL_Y, 40), synRecord()}}));
}

INSTANTIATE_TEST_SUITE_P(Drops, DroppedMotionTest, ::testing::ValuesIn(waitingDropCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Input refused for want of room never reached the device: the pointer the
// backend tracks stays where it was, and the same motion posted later moves it.
TEST_F(LinkEndTest, MotionRefusedForWantOfRoomLeavesTheTrackedPointerWhereItWas)
{
    // Fills the queue to the last record. The total has to be a multiple of four: with 1 to 3
    // records left over, the texts would become empty and the loop would never end.
    std::size_t toFill = UInputEventServices::maxWaitingRecords + writtenAtOnce;
    while (toFill > 0) {
        // No single text may be longer than longestText, so the filling is spread over as many
        // texts as it takes.
        const std::size_t characters = std::min(toFill / 4, control::InputQueueBound::longestText);
        ASSERT_TRUE(events.post(TextEvent{QString(static_cast<qsizetype>(characters), QLatin1Char('a'))}));
        toFill -= 4 * characters;
    }
    // A queue that is exactly full is not overloaded yet; that begins with the first input
    // refused, here the three records of the motion.
    ASSERT_FALSE(events.isOverloaded());
    const MouseEvent motion{MouseEventType::mouseMoved, Point{50, 40}};
    EXPECT_FALSE(events.post(motion));
    EXPECT_TRUE(events.isOverloaded());
    EXPECT_EQ(backend.pointer.cursorLocation(), (Point{0, 0}));

    events.releaseAll();
    devices.takeRecords();
    clock.advance(PacedWriter::burstInterval);
    // Motion is written as the distance from the tracked position. Had the refused post moved that
    // to (50, 40), the same event would now find no distance to cover and write no motion.
    ASSERT_TRUE(events.post(motion));
    EXPECT_EQ(devices.takeRecords(), joined({{relRecord(REL_X, 50), relRecord(REL_Y, 40), synRecord()}}));
    EXPECT_EQ(backend.pointer.cursorLocation(), (Point{50, 40}));
}

// ---- Shortcuts, through the dispatcher with the Linux profile ----

struct ShortcutCase {
    const char *name;
    const char *layout;
    // Only the types are listed; the test makes an event without deltas from each.
    std::vector<InputType> phoneEvents;
    std::vector<Record> records;
};

void PrintTo(const ShortcutCase &value, std::ostream *out)
{
    *out << value.name;
}

class ShortcutTest : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(ShortcutTest, PressesTheChordOfTheLinuxProfileOnTheLayoutsKeys)
{
    UInputBackend backend(GetParam().layout);
    for (InputType type : GetParam().phoneEvents) {
        // All events of a case go through one dispatcher, which matters for the switcher: Alt has
        // to stay down from one event to the next.
        backend.dispatcher.handleEvent(phoneEvent(type));
    }
    EXPECT_EQ(backend.devices.takeRecords(), GetParam().records);
}

// The expected codes name positions on a US keyboard. On the French layout the letter a is typed
// by KEY_Q and w by KEY_Z, so the chords follow the letters there. The Russian layout has no key
// for c, and the chord uses KEY_C. In the switcher case the first cmdTab presses Alt, the second
// adds only a tap of Tab, and cmdTabRelease lets Alt go.
INSTANTIATE_TEST_SUITE_P(
    Chords, ShortcutTest,
    ::testing::Values(
        ShortcutCase{"copyOnUs", "us", {InputType::cmdCopy}, held(KEY_LEFTCTRL, KEY_C)},
        ShortcutCase{"selectAllOnFrenchPressesTheKeyThatTypesA",
                     "fr",
                     {InputType::cmdSelectAll},
                     held(KEY_LEFTCTRL, KEY_Q)},
        ShortcutCase{"closeOnFrenchPressesTheKeyThatTypesW", "fr", {InputType::cmdClose}, held(KEY_LEFTCTRL, KEY_Z)},
        ShortcutCase{"copyOnRussianFallsBackToTheUsPosition", "ru", {InputType::cmdCopy}, held(KEY_LEFTCTRL, KEY_C)},
        ShortcutCase{
            "switcherHoldsAltAcrossPresses",
            "us",
            {InputType::cmdTab, InputType::cmdTab, InputType::cmdTabRelease},
            joined({keyFrame(KEY_LEFTALT, true), keyTap(KEY_TAB), keyTap(KEY_TAB), keyFrame(KEY_LEFTALT, false)})}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace quillfern::platform::uinput::testing
