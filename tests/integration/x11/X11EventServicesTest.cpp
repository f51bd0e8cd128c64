/*
 * Posts key, scroll and media key events to the backend and compares the raw X input that results,
 * in exact order. Most tests post a whole sequence through `services` and then call postedInput()
 * once; a later call in the same test expects only what came after the earlier one. The
 * parameterised suites keep input and expected result together in one case struct. The tests for
 * missing media keys also edit the server's key map through the test's own connection and put the
 * layout back afterwards.
 */
#include "BackendFixture.h"
#include "control/VirtualKey.h"

#include <QTest>

#include <linux/input-event-codes.h>

#include <X11/XF86keysym.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace quillfern::platform::x11::testing {
namespace {

namespace EventFlags = control::EventFlags;
using control::KeyboardEvent;
using control::MediaKey;
using control::MediaKeyEvent;
namespace ScrollPhase = control::ScrollPhase;
using control::ScrollWheelEvent;

// X keycodes on Linux are evdev codes shifted by 8, as X reserves the values below 8: KEY_A is 30
// and arrives as 38.
constexpr int x(int evdev)
{
    return evdev + 8;
}

// ---- Keys by virtual key code ----

struct VirtualKeyCase {
    const char *name;
    std::uint16_t virtualKey;
    // Expected X keycode, with the shift of x() already applied.
    int keycode;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const VirtualKeyCase &value, std::ostream *out)
{
    *out << value.name;
}

class VirtualKeyTest : public BackendFixture, public ::testing::WithParamInterface<VirtualKeyCase> {};

// Flags are 0 in both events, so any modifier press in the result would fail the comparison.
TEST_P(VirtualKeyTest, ArrivesAsTheKeycodeOfItsEvdevCode)
{
    const VirtualKeyCase &key = GetParam();
    ASSERT_TRUE(services->post(KeyboardEvent{key.virtualKey, true, 0}));
    ASSERT_TRUE(services->post(KeyboardEvent{key.virtualKey, false, 0}));
    EXPECT_EQ(postedInput(), (std::vector<RawInput>{keyPress(key.keycode), keyRelease(key.keycode)}));
}

// The name becomes the suffix of the gtest test name, so it must be unique in the suite and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Keys, VirtualKeyTest,
                         ::testing::Values(VirtualKeyCase{"letterA", control::VirtualKey::ansiA, x(KEY_A)},
                                           VirtualKeyCase{"returnKey", control::VirtualKey::returnKey, x(KEY_ENTER)},
                                           VirtualKeyCase{"rightCommand", 0x36, x(KEY_RIGHTMETA)},
                                           VirtualKeyCase{"f13", 0x69, x(KEY_F13)},
                                           VirtualKeyCase{"keypadEnter", 0x4C, x(KEY_KPENTER)},
                                           VirtualKeyCase{"jisYen", 0x5D, x(KEY_YEN)}),
                         [](const auto &info) { return std::string(info.param.name); });

using KeyTest = BackendFixture;

// KEY_FN is 464, which would need keycode 472, while X keycodes end at 255. The third code is
// posted as a release, which shows that refusal is not limited to presses. The final comparison
// checks that a refused event leaves no partial input behind.
TEST_F(KeyTest, KeysWithoutAnXKeycodeAreRefusedAndPostNothing)
{
    constexpr std::uint16_t function = 0x3F; // evdev KEY_FN lies beyond keycode 255
    constexpr std::uint16_t unassigned = 0x34;
    EXPECT_FALSE(services->post(KeyboardEvent{function, true, 0}));
    EXPECT_FALSE(services->post(KeyboardEvent{unassigned, true, 0}));
    EXPECT_FALSE(services->post(KeyboardEvent{0x1000, false, 0}));
    EXPECT_EQ(postedInput(), std::vector<RawInput>{});
}

// Modifiers go down before the key, and come up in reverse order right after its press, without
// waiting for its release. The flags on the release therefore add nothing: the first half repeats
// them, the second half passes 0, and both expect a bare key release at the end.
TEST_F(KeyTest, FlagsHoldTheirModifiersAroundTheKeyPress)
{
    ASSERT_TRUE(
        services->post(KeyboardEvent{control::VirtualKey::ansiC, true, EventFlags::shift | EventFlags::command}));
    ASSERT_TRUE(
        services->post(KeyboardEvent{control::VirtualKey::ansiC, false, EventFlags::shift | EventFlags::command}));
    EXPECT_EQ(postedInput(),
              (std::vector<RawInput>{keyPress(x(KEY_LEFTSHIFT)), keyPress(x(KEY_LEFTMETA)), keyPress(x(KEY_C)),
                                     keyRelease(x(KEY_LEFTMETA)), keyRelease(x(KEY_LEFTSHIFT)), keyRelease(x(KEY_C))}));

    ASSERT_TRUE(
        services->post(KeyboardEvent{control::VirtualKey::ansiV, true, EventFlags::control | EventFlags::alternate}));
    ASSERT_TRUE(services->post(KeyboardEvent{control::VirtualKey::ansiV, false, 0}));
    EXPECT_EQ(postedInput(),
              (std::vector<RawInput>{keyPress(x(KEY_LEFTCTRL)), keyPress(x(KEY_LEFTALT)), keyPress(x(KEY_V)),
                                     keyRelease(x(KEY_LEFTALT)), keyRelease(x(KEY_LEFTCTRL)), keyRelease(x(KEY_V))}));
}

// A modifier the phone holds itself, left or right, must neither be pressed
// a second time nor let go of when the flagged key is done.
TEST_F(KeyTest, FlagsLeaveModifiersThePhoneHoldsAlone)
{
    // The shift flag is already met by the right Shift, so pressing A must not add KEY_LEFTSHIFT,
    // and the right Shift stays down until its own release. The last two posts repeat the check
    // for the left key, whose own press carries the shift flag and must still give one press only.
    constexpr std::uint16_t rightShift = 0x3C;
    ASSERT_TRUE(services->post(KeyboardEvent{rightShift, true, EventFlags::shift}));
    ASSERT_TRUE(services->post(KeyboardEvent{control::VirtualKey::ansiA, true, EventFlags::shift}));
    ASSERT_TRUE(services->post(KeyboardEvent{control::VirtualKey::ansiA, false, EventFlags::shift}));
    ASSERT_TRUE(services->post(KeyboardEvent{rightShift, false, 0}));
    ASSERT_TRUE(services->post(KeyboardEvent{control::VirtualKey::shift, true, EventFlags::shift}));
    ASSERT_TRUE(services->post(KeyboardEvent{control::VirtualKey::shift, false, 0}));
    EXPECT_EQ(postedInput(), (std::vector<RawInput>{keyPress(x(KEY_RIGHTSHIFT)), keyPress(x(KEY_A)),
                                                    keyRelease(x(KEY_A)), keyRelease(x(KEY_RIGHTSHIFT)),
                                                    keyPress(x(KEY_LEFTSHIFT)), keyRelease(x(KEY_LEFTSHIFT))}));
}

// ---- Scrolling ----

struct ScrollCase {
    const char *name;
    // Posted in order to one backend, so a remainder can pass from one event to the next. The
    // first number of an event is the vertical amount, the second the horizontal one.
    std::vector<ScrollWheelEvent> events;
    // X reports wheel clicks as buttons: 4 is up, 5 down, 6 left and 7 right.
    std::vector<int> wheelButtons; // one per click, in order
};

void PrintTo(const ScrollCase &value, std::ostream *out)
{
    *out << value.name;
}

class ScrollTest : public BackendFixture, public ::testing::WithParamInterface<ScrollCase> {};

// A click is a press and release pair, so {5, 5} expands to press, release, press, release of
// button 5. An amount of -45 gives these two clicks, with 5 pixels too few for a third.
TEST_P(ScrollTest, PostsOneWheelClickPerTwentyPixels)
{
    for (const ScrollWheelEvent &event : GetParam().events) {
        ASSERT_TRUE(services->post(event));
    }
    std::vector<RawInput> expected;
    for (int button : GetParam().wheelButtons) {
        expected.push_back(buttonPress(button));
        expected.push_back(buttonRelease(button));
    }
    EXPECT_EQ(postedInput(), expected);
}

// In remainderCarriesOver, 15 + 15 gives one click and leaves 10, and the last 10 completes the
// second. In oppositeAmountsCancel 1 pixel remains. After `began` only its own 10 counts; had the
// earlier 15 survived, 25 would click. The same holds after `ended`, whose own 30 is ignored as
// well. With both axes in one event, the vertical clicks come first. The smallest 32-bit amount
// would be over 107 million clicks, and the backend stops at 100.
INSTANTIATE_TEST_SUITE_P(
    Amounts, ScrollTest,
    ::testing::Values(
        ScrollCase{"positiveVerticalScrollsUp", {{20, 0, ScrollPhase::changed}}, {4}},
        ScrollCase{"negativeVerticalScrollsDown", {{-45, 0, ScrollPhase::changed}}, {5, 5}},
        ScrollCase{"positiveHorizontalScrollsLeft", {{0, 20, ScrollPhase::changed}}, {6}},
        ScrollCase{"negativeHorizontalScrollsRight", {{0, -20, ScrollPhase::changed}}, {7}},
        ScrollCase{"bothAxesInOneEvent", {{20, -40, ScrollPhase::none}}, {4, 7, 7}},
        ScrollCase{"lessThanAClickPostsNothing", {{19, -19, ScrollPhase::changed}}, {}},
        ScrollCase{"remainderCarriesOver",
                   {{15, 0, ScrollPhase::began}, {15, 0, ScrollPhase::changed}, {10, 0, ScrollPhase::changed}},
                   {4, 4}},
        ScrollCase{"oppositeAmountsCancel", {{15, 0, ScrollPhase::changed}, {-14, 0, ScrollPhase::changed}}, {}},
        ScrollCase{"beganClearsTheRemainder", {{15, 0, ScrollPhase::changed}, {10, 0, ScrollPhase::began}}, {}},
        ScrollCase{"endedPostsNothingAndClears",
                   {{15, 0, ScrollPhase::changed}, {30, 0, ScrollPhase::ended}, {10, 0, ScrollPhase::changed}},
                   {}},
        ScrollCase{"hugeAmountIsCutShort",
                   {{std::numeric_limits<std::int32_t>::min(), 0, ScrollPhase::changed}},
                   std::vector<int>(100, 5)}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Media keys ----

struct MediaKeyCase {
    const char *name;
    MediaKey key;
    int keycode; // where the display's layout has the key
};

void PrintTo(const MediaKeyCase &value, std::ostream *out)
{
    *out << value.name;
}

class MediaKeyTest : public BackendFixture, public ::testing::WithParamInterface<MediaKeyCase> {};

// Unlike the virtual key cases, a media key is found by its keysym in the layout, so the expected
// keycodes hold for a layout that has these keys in their usual evdev places.
TEST_P(MediaKeyTest, PressesTheLayoutsKeyDownThenUp)
{
    const MediaKeyCase &media = GetParam();
    ASSERT_TRUE(services->post(MediaKeyEvent{media.key, true}));
    ASSERT_TRUE(services->post(MediaKeyEvent{media.key, false}));
    EXPECT_EQ(postedInput(), (std::vector<RawInput>{keyPress(media.keycode), keyRelease(media.keycode)}));
}

INSTANTIATE_TEST_SUITE_P(Keys, MediaKeyTest,
                         ::testing::Values(MediaKeyCase{"soundUp", MediaKey::soundUp, x(KEY_VOLUMEUP)},
                                           MediaKeyCase{"soundDown", MediaKey::soundDown, x(KEY_VOLUMEDOWN)},
                                           MediaKeyCase{"brightnessUp", MediaKey::brightnessUp, x(KEY_BRIGHTNESSUP)},
                                           MediaKeyCase{"brightnessDown", MediaKey::brightnessDown,
                                                        x(KEY_BRIGHTNESSDOWN)},
                                           MediaKeyCase{"play", MediaKey::play, x(KEY_PLAYPAUSE)},
                                           MediaKeyCase{"next", MediaKey::next, x(KEY_NEXTSONG)},
                                           MediaKeyCase{"previous", MediaKey::previous, x(KEY_PREVIOUSSONG)}),
                         [](const auto &info) { return std::string(info.param.name); });

// Removes a keysym from the display's layout for one test.
class MediaKeyMissingTest : public BackendFixture {
protected:
    // Loading the layout afresh undoes the edits to single keycodes, so later tests find the media
    // keys again.
    void TearDown() override
    {
        if (layoutChanged) {
            EXPECT_TRUE(setLayout("us"));
        }
    }

    void removeFromLayout(KeySym keysym)
    {
        // Set before the first edit, so that TearDown restores the layout even if a test stops
        // halfway.
        layoutChanged = true;
        Display *dpy = testDisplay.display();
        // Several keycodes can carry the same keysym, and one left over would still let the
        // backend find the key.
        for (int keycode : testDisplay.keycodesHolding(keysym)) {
            KeySym noSymbol = NoSymbol;
            XChangeKeyboardMapping(dpy, keycode, 1, &noSymbol, 1);
        }
        // The backend does not share this connection, so the edits must have reached the server
        // before the next event is posted.
        XSync(dpy, False);
    }

    // Asks the server for the current mapping of a single keycode, so index 0 is its first keysym.
    // Gives NoSymbol when the reply holds none.
    KeySym keysymAt(int keycode)
    {
        int perKeycode = 0;
        KeySym *keysyms = XGetKeyboardMapping(testDisplay.display(), static_cast<KeyCode>(keycode), 1, &perKeycode);
        const KeySym first = keysyms != nullptr && perKeycode > 0 ? keysyms[0] : NoSymbol;
        XFree(keysyms);
        return first;
    }

    bool layoutChanged = false;
};

// The test cannot know beforehand which spare keycode is chosen, so it takes it from the observed
// press. It then checks that this keycode now carries the keysym, and that the release uses the
// same keycode. The input is read between the two posts so that the binding is checked while the
// key is down.
TEST_F(MediaKeyMissingTest, AKeyTheLayoutLacksIsTypedOnASpareKeycode)
{
    removeFromLayout(XF86XK_AudioPlay);
    ASSERT_TRUE(services->post(MediaKeyEvent{MediaKey::play, true}));
    const std::vector<RawInput> pressed = postedInput();
    // Guards the indexing below; an ASSERT ends the test here when nothing arrived.
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].kind, RawInput::Kind::keyPress);
    EXPECT_NE(pressed[0].detail, x(KEY_PLAYPAUSE));
    EXPECT_EQ(keysymAt(pressed[0].detail), XF86XK_AudioPlay);

    ASSERT_TRUE(services->post(MediaKeyEvent{MediaKey::play, false}));
    EXPECT_EQ(postedInput(), std::vector<RawInput>{keyRelease(pressed[0].detail)});
}

// Right after a text typed on spare keycodes, clients may still be decoding
// it: the key's binding waits on the event loop, and the key with it.
TEST_F(MediaKeyMissingTest, AKeyThatNeedsASpareKeycodeRightAfterATextWaitsItsTurn)
{
    removeFromLayout(XF86XK_AudioPlay);
    ASSERT_TRUE(services->post(control::TextEvent{QString::fromUtf8("é")}));
    ASSERT_TRUE(services->post(MediaKeyEvent{MediaKey::play, true}));
    // Longer than any client takes to decode a text.
    clock.advance(std::chrono::seconds(1));
    // The decoding time is measured on `clock`, which moves only when advanced, but the waiting
    // key still needs the event loop to run. qWaitFor does that until the binding shows up on the
    // server.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !testDisplay.keycodesHolding(XF86XK_AudioPlay).empty(); }));
    const std::vector<RawInput> posted = postedInput();
    // Press and release of the text's key, then the press of the media key. That the first keycode
    // still gives é afterwards shows that the new binding did not take over the keycode the text
    // was typed on.
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(keysymAt(posted[0].detail), XK_eacute);
    EXPECT_EQ(posted[2], keyPress(testDisplay.keycodesHolding(XF86XK_AudioPlay).front()));
}

} // namespace
} // namespace quillfern::platform::x11::testing
