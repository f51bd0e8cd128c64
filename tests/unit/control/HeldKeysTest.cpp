#include "ControlDoubles.h"
#include "EventDescription.h"
#include "WaitUntil.h"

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

using namespace std::chrono_literals;
using quillfern::testing::waitUntil;

// Looked at every few milliseconds; whether it is time is the manual clock's
// to say.
constexpr HeldKeys::Timing quickLooks{2ms, 30s};

InputEvent key(InputType type, std::int64_t code)
{
    InputEvent e;
    e.type = type;
    e.keyCode = code;
    return e;
}

InputEvent plain(InputType type)
{
    InputEvent e;
    e.type = type;
    return e;
}

InputEvent pointerAt(std::optional<double> x, std::optional<double> y)
{
    InputEvent e;
    e.type = InputType::presenterPointer;
    e.dx = x;
    e.dy = y;
    return e;
}

// Keys the phone holds down across other events, on the Linux desktop,
// whose switcher key (Alt) is also one the phone may hold.
class HeldKeysTest : public ::testing::Test, protected testing::RecordingServices {
protected:
    HeldKeysTest()
        : dispatcher(commandServices(), responses, ShortcutProfile::linuxDesktop(QStringLiteral("GNOME")), {}, {},
                     quickLooks)
    {
    }

    std::vector<std::string> posted() const { return describe(events.posted); }

    void handle(std::initializer_list<InputEvent> sent)
    {
        for (const InputEvent &e : sent) {
            dispatcher.handleEvent(e);
        }
    }

    // Runs the event loop for several looks at the clock.
    void letTheTimerLook()
    {
        const auto until = std::chrono::steady_clock::now() + 20ms;
        waitUntil([&] { return std::chrono::steady_clock::now() >= until; });
    }

    CommandDispatcher dispatcher;
};

TEST_F(HeldKeysTest, AHeldModifierStaysDownThroughKeysAndClicksUntilLetGo)
{
    InputEvent typed = plain(InputType::keystroke);
    typed.text = QStringLiteral("c");

    handle({key(InputType::keyDown, VirtualKey::control), typed, key(InputType::keyCode, 36), plain(InputType::click),
            key(InputType::keyUp, VirtualKey::control)});

    // The click's usual let-go of the switcher key is Alt's, which is not
    // held; Control stays down through all of it.
    EXPECT_THAT(posted(), ElementsAre("key 59 down", "text c", "key 36 down", "key 36 up", "key 58 up",
                                      "mouse 1 at 500,400 button 0", "mouse 2 at 500,400 button 0", "key 59 up"));
    EXPECT_TRUE(dispatcher.heldKeys().isEmpty());
}

TEST_F(HeldKeysTest, AltHeldByThePhoneIsNotLetGoByAClickOrTheSwitchersEnd)
{
    handle({key(InputType::keyDown, VirtualKey::option), plain(InputType::click), plain(InputType::cmdTab),
            plain(InputType::cmdTabRelease)});

    EXPECT_THAT(posted(), ElementsAre("key 58 down", "mouse 1 at 500,400 button 0", "mouse 2 at 500,400 button 0",
                                      "key 58 down 0x80000", "key 48 down 0x80000", "key 48 up 0x80000"));
    EXPECT_TRUE(dispatcher.heldKeys().isHeld(VirtualKey::option));

    events.posted.clear();
    handle({key(InputType::keyUp, VirtualKey::option)});
    EXPECT_THAT(posted(), ElementsAre("key 58 up"));
}

// A shortcut that needs a modifier the phone holds presses its key within the
// hold: letting go of the modifier at its end would leave the phone showing
// Control held while the desktop has it up.
TEST_F(HeldKeysTest, AShortcutLeavesAModifierThePhoneHoldsDown)
{
    handle({key(InputType::keyDown, VirtualKey::control), plain(InputType::cmdSelectAll)});

    EXPECT_THAT(posted(), ElementsAre("key 59 down", "key 0 down 0x40000", "key 0 up 0x40000"));
    EXPECT_TRUE(dispatcher.heldKeys().isHeld(VirtualKey::control));

    events.posted.clear();
    handle({key(InputType::keyUp, VirtualKey::control)});
    EXPECT_THAT(posted(), ElementsAre("key 59 up"));
}

TEST_F(HeldKeysTest, PressesAndReleasesThatChangeNothingPostNothing)
{
    handle({key(InputType::keyDown, 126)});
    events.posted.clear();

    // Again while down, as a browser's own repeat would send it; a release
    // of a key the phone never pressed, which may be one the user holds at
    // the desktop; codes no key has.
    handle({key(InputType::keyDown, 126), key(InputType::keyUp, 125), key(InputType::keyUp, -1),
            key(InputType::keyDown, 0x10000), plain(InputType::keyDown), plain(InputType::keyUp)});

    EXPECT_THAT(posted(), IsEmpty());
    EXPECT_TRUE(dispatcher.heldKeys().isHeld(126));
}

TEST_F(HeldKeysTest, AKeyTheBackendCannotPressIsNotHeld)
{
    events.refuse = [](const SynthesizedEvent &) { return true; };
    handle({key(InputType::keyDown, 126)});
    events.refuse = nullptr;

    handle({key(InputType::keyUp, 126)});

    EXPECT_TRUE(dispatcher.heldKeys().isEmpty());
    EXPECT_THAT(posted(), IsEmpty());
}

TEST_F(HeldKeysTest, NoMoreKeysAreHeldThanFingersCouldHold)
{
    for (std::int64_t code = 0; code < static_cast<std::int64_t>(HeldKeys::mostHeld) + 5; ++code) {
        handle({key(InputType::keyDown, code)});
    }

    EXPECT_EQ(events.posted.size(), HeldKeys::mostHeld);
    EXPECT_FALSE(dispatcher.heldKeys().isHeld(HeldKeys::mostHeld));
}

TEST_F(HeldKeysTest, TheLinksEndLetsGoOfEveryHeldKeyTheLastFirstAndTakesTheDotAway)
{
    handle({key(InputType::keyDown, VirtualKey::control), key(InputType::keyDown, VirtualKey::shift),
            key(InputType::keyDown, 124), pointerAt(0.5, 0.5)});
    events.posted.clear();

    dispatcher.endLink(noPhone);

    EXPECT_THAT(posted(), ElementsAre("key 124 up", "key 56 up", "key 59 up"));
    EXPECT_FALSE(presenter.shown.back());
    EXPECT_TRUE(dispatcher.heldKeys().isEmpty());
}

TEST_F(HeldKeysTest, KeysGoUpAfterThirtySecondsWithoutInput)
{
    struct Case {
        const char *name;
        // What arrives 20 s after the key went down.
        std::optional<InputType> meanwhile;
        std::chrono::milliseconds after;
        bool stillHeld;
    };
    const Case cases[] = {
        {"JustBeforeTheTime", std::nullopt, 29'999ms, true},
        {"AtTheTime", std::nullopt, 30s, false},
        {"AMoveKeepsItWanted", InputType::move, 30s, true},
        {"AKeepAliveDoesNot", InputType::ping, 30s, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dispatcher.endLink(noPhone);
        handle({key(InputType::keyDown, VirtualKey::control)});
        events.posted.clear();
        if (c.meanwhile) {
            clock.advance(20s);
            handle({plain(*c.meanwhile)});
            clock.advance(c.after - 20s);
        } else {
            clock.advance(c.after);
        }

        letTheTimerLook();

        EXPECT_EQ(dispatcher.heldKeys().isHeld(VirtualKey::control), c.stillHeld);
        if (!c.stillHeld) {
            EXPECT_THAT(posted(), ::testing::Contains("key 59 up"));
        }
    }
}

// What a phone's event posts, a chord's keys included, goes on that phone's
// behalf, so that its end takes it along; the release of a key let go for
// want of input is the desktop's own, and no phone's end drops it.
TEST_F(HeldKeysTest, InputGoesOnBehalfOfThePhoneServedAndTheIdleReleaseOnNoOnes)
{
    constexpr PhoneId phone = 7;
    dispatcher.handleEvent(key(InputType::keyDown, VirtualKey::control), phone);
    dispatcher.handleEvent(plain(InputType::cmdCopy), phone);
    ASSERT_FALSE(events.postedBy.empty());
    EXPECT_THAT(events.postedBy, ::testing::Each(phone));
    events.posted.clear();
    events.postedBy.clear();

    clock.advance(30s);
    letTheTimerLook();

    EXPECT_THAT(posted(), ::testing::Contains("key 59 up"));
    EXPECT_THAT(events.postedBy, ::testing::Each(noPhone));
}

TEST_F(HeldKeysTest, ThePresenterDotFollowsWithinTheScreenAndGoesOnItsEnd)
{
    handle({pointerAt(0.25, 0.75), pointerAt(-0.5, 1.5), pointerAt(0.5, std::nullopt),
            pointerAt(std::numeric_limits<double>::quiet_NaN(), 0.5),
            pointerAt(0.5, std::numeric_limits<double>::infinity()), plain(InputType::presenterPointerEnd)});

    ASSERT_EQ(presenter.shown.size(), 3u);
    EXPECT_EQ(presenter.shown[0], (Point{0.25, 0.75}));
    EXPECT_EQ(presenter.shown[1], (Point{0.0, 1.0}));
    EXPECT_FALSE(presenter.shown[2]);
    EXPECT_THAT(posted(), IsEmpty());
}

TEST_F(HeldKeysTest, TheShortcutsReplyNamesTheSuperKeyAsTheDesktopDoes)
{
    struct Case {
        const char *desktop;
        const char *name;
    };
    for (const Case &c :
         {Case{"GNOME", "Super"}, Case{"KDE", "Meta"}, Case{"ubuntu:GNOME", "Super"}, Case{"XFCE", "Super"}}) {
        SCOPED_TRACE(c.desktop);
        responses.sent.clear();
        CommandDispatcher onDesktop(commandServices(), responses, ShortcutProfile::linuxDesktop(c.desktop));

        onDesktop.handleEvent(plain(InputType::requestShortcuts));

        ASSERT_EQ(responses.sent.size(), 1u);
        EXPECT_EQ(responses.sent[0].action, QStringLiteral("shortcuts"));
        EXPECT_TRUE(responses.sent[0].success);
        EXPECT_EQ(responses.sent[0].superKey, QString::fromLatin1(c.name));
    }
}

} // namespace
} // namespace quillfern::control
