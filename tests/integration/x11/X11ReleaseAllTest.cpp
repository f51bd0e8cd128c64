#include "BackendFixture.h"
#include "control/EventServices.h"
#include "control/InputQueueBound.h"
#include "control/VirtualKey.h"

#include "WaitUntil.h"

#include <algorithm>
#include <set>
#include <utility>

#include <linux/input-event-codes.h>

namespace quillfern::platform::x11::testing {
namespace {

using control::KeyboardEvent;
using control::MouseEvent;
using control::MouseEventType;
using control::Point;
using control::TextEvent;

constexpr int leftAlt = KEY_LEFTALT + 8;
constexpr int leftButton = 1;

using namespace std::chrono_literals;

// Longer than clients get to decode a batch of a text on spare keycodes
// before the next may be bound.
constexpr std::chrono::milliseconds decodingTimeOver = 1s;

// `count` distinct characters of the CJK block, which no layout of the tests
// has: a text typed in many batches on spare keycodes.
QString distinctMissingCharacters(int count)
{
    QString text;
    for (int i = 0; i < count; ++i) {
        text += QChar(static_cast<char16_t>(0x4E00 + i));
    }
    return text;
}

// The presses of `input` that no release follows.
std::vector<RawInput> leftDown(const std::vector<RawInput> &input)
{
    std::set<std::pair<bool, int>> down;
    for (const RawInput &event : input) {
        const bool isKey = event.kind == RawInput::Kind::keyPress || event.kind == RawInput::Kind::keyRelease;
        const bool pressed = event.kind == RawInput::Kind::keyPress || event.kind == RawInput::Kind::buttonPress;
        if (pressed) {
            down.emplace(isKey, event.detail);
        } else {
            down.erase({isKey, event.detail});
        }
    }
    std::vector<RawInput> presses;
    for (const auto &[isKey, detail] : down) {
        presses.push_back(isKey ? keyPress(detail) : buttonPress(detail));
    }
    return presses;
}

// What a link does when its phone is gone, through the interface it knows.
class ReleaseAllTest : public BackendFixture {
protected:
    control::EventServices &events() { return *services; }

    // Runs the event loop, as the application does, with the clock moving
    // on by a decoding time at each look, until the batch of a text on spare
    // keycodes that types `character` is bound.
    bool waitForBatchOf(char32_t character)
    {
        return quillfern::testing::waitUntil([&] {
            clock.advance(decodingTimeOver);
            return !testDisplay.keycodesHolding(unicodeKeysym(character)).empty();
        });
    }

    // Whatever still waits would go out before a key posted now, and so
    // would keep it back; with the time to bind anew long past, the key
    // going out at once and alone shows that nothing waited.
    void expectNothingWaits()
    {
        clock.advance(decodingTimeOver);
        ASSERT_TRUE(events().post(KeyboardEvent{control::VirtualKey::ansiC, true, 0}));
        ASSERT_TRUE(events().post(KeyboardEvent{control::VirtualKey::ansiC, false, 0}));
        EXPECT_EQ(postedInput(), (std::vector<RawInput>{keyPress(KEY_C + 8), keyRelease(KEY_C + 8)}))
            << "input dropped by releaseAll went on";
    }
};

TEST_F(ReleaseAllTest, TypingStopsWhenItReturnsAndNoKeyStaysDown)
{
    const std::u32string text = distinctMissingCharacters(1500).toStdU32String();
    ASSERT_TRUE(events().post(TextEvent{QString::fromStdU32String(text)}));
    ASSERT_TRUE(waitForBatchOf(text[40]));
    events().releaseAll();
    const std::vector<RawInput> typed = postedInput();
    EXPECT_TRUE(std::any_of(typed.begin(), typed.end(),
                            [](const RawInput &input) { return input.kind == RawInput::Kind::keyPress; }));
    EXPECT_EQ(leftDown(typed), std::vector<RawInput>{});
    expectNothingWaits();
}

// The ends of a drag and of the switcher that the phone queued behind a text
// never come; releaseAll lets go of the button and of Alt at once instead.
TEST_F(ReleaseAllTest, HeldModifierAndDragButtonComeUpAtOnceAndTheirQueuedReleasesAreDropped)
{
    const Point onTheScreen{40, 40};
    ASSERT_TRUE(events().post(KeyboardEvent{control::VirtualKey::option, true, 0}));
    ASSERT_TRUE(events().post(MouseEvent{MouseEventType::leftMouseDown, onTheScreen}));
    ASSERT_TRUE(events().post(MouseEvent{MouseEventType::leftMouseDragged, Point{60, 50}}));
    const std::u32string text = distinctMissingCharacters(100).toStdU32String();
    ASSERT_TRUE(events().post(TextEvent{QString::fromStdU32String(text)}));
    ASSERT_TRUE(events().post(MouseEvent{MouseEventType::leftMouseUp, Point{60, 50}}));
    ASSERT_TRUE(events().post(KeyboardEvent{control::VirtualKey::option, false, 0}));
    ASSERT_EQ(leftDown(postedInput()), (std::vector<RawInput>{buttonPress(leftButton), keyPress(leftAlt)}));

    events().releaseAll();
    EXPECT_EQ(postedInput(), (std::vector<RawInput>{keyRelease(leftAlt), buttonRelease(leftButton)}));
    expectNothingWaits();
}

// A phone sending long texts faster than they can be typed: the backlog
// takes one longest text and no more, and the backend is overloaded until
// releaseAll drops it.
TEST_F(ReleaseAllTest, TextsBeyondTheBoundAreRefusedUntilReleaseAll)
{
    // 60 000 characters, more kinds of them than there are spare keycodes,
    // so that each text waits for batches.
    const QString text = distinctMissingCharacters(40).repeated(1500);
    int accepted = 0;
    for (int post = 0; post < 200; ++post) {
        accepted += events().post(TextEvent{text}) ? 1 : 0;
    }
    EXPECT_EQ(accepted, static_cast<int>(control::InputQueueBound::longestText) / text.size());
    EXPECT_TRUE(events().isOverloaded());
    EXPECT_FALSE(events().post(KeyboardEvent{control::VirtualKey::ansiA, true, 0}));

    events().releaseAll();
    EXPECT_FALSE(events().isOverloaded());
    postedInput();
    ASSERT_TRUE(events().post(KeyboardEvent{control::VirtualKey::ansiA, true, 0}));
    ASSERT_TRUE(events().post(KeyboardEvent{control::VirtualKey::ansiA, false, 0}));
    EXPECT_EQ(postedInput(), (std::vector<RawInput>{keyPress(KEY_A + 8), keyRelease(KEY_A + 8)}));
}

// One phone floods its queue: the other is neither refused nor cut off, and
// the flooding phone's end takes only its own input.
TEST_F(ReleaseAllTest, APhoneOverItsBoundHoldsNoOtherPhoneBack)
{
    constexpr control::PhoneId flooding = 1;
    constexpr control::PhoneId typing = 2;
    const QString text = distinctMissingCharacters(40).repeated(1500);
    while (events().post(TextEvent{text}, flooding)) {
    }
    ASSERT_TRUE(events().isOverloaded(flooding));
    EXPECT_FALSE(events().isOverloaded(typing));
    ASSERT_TRUE(events().post(KeyboardEvent{control::VirtualKey::ansiV, true, 0}, typing));
    ASSERT_TRUE(events().post(KeyboardEvent{control::VirtualKey::ansiV, false, 0}, typing));

    events().endPhone(flooding);
    EXPECT_FALSE(events().isOverloaded(flooding));
    std::vector<RawInput> typed;
    ASSERT_TRUE(quillfern::testing::waitUntil([&] {
        clock.advance(decodingTimeOver);
        const std::vector<RawInput> more = postedInput();
        typed.insert(typed.end(), more.begin(), more.end());
        return std::find(typed.begin(), typed.end(), keyRelease(KEY_V + 8)) != typed.end();
    }));
    EXPECT_EQ(std::vector<RawInput>(typed.end() - 2, typed.end()),
              (std::vector<RawInput>{keyPress(KEY_V + 8), keyRelease(KEY_V + 8)}));
    expectNothingWaits();
}

// The phone that stays holds a key, asked for behind its own text; when
// another phone leaves, the dispatcher lets go of every held key. That
// release must come after the press it undoes, or the key would stay down.
TEST_F(ReleaseAllTest, ReleasesPostedAtAnotherPhonesEndComeAfterWhatTheStayingPhoneQueued)
{
    constexpr control::PhoneId leaving = 1;
    constexpr control::PhoneId staying = 2;
    const std::u32string text = distinctMissingCharacters(100).toStdU32String();
    ASSERT_TRUE(events().post(TextEvent{QString::fromStdU32String(text)}, staying));
    ASSERT_TRUE(events().post(KeyboardEvent{control::VirtualKey::option, true, 0}, staying));
    ASSERT_TRUE(events().post(TextEvent{"x"}, leaving));

    events().endPhone(leaving);
    ASSERT_TRUE(events().post(KeyboardEvent{control::VirtualKey::option, false, 0}));
    ASSERT_TRUE(events().post(KeyboardEvent{control::VirtualKey::ansiC, true, 0}, staying));
    std::vector<RawInput> typed;
    ASSERT_TRUE(quillfern::testing::waitUntil([&] {
        clock.advance(decodingTimeOver);
        const std::vector<RawInput> more = postedInput();
        typed.insert(typed.end(), more.begin(), more.end());
        return std::find(typed.begin(), typed.end(), keyPress(KEY_C + 8)) != typed.end();
    }));
    const auto altDown = std::find(typed.begin(), typed.end(), keyPress(leftAlt));
    const auto altUp = std::find(typed.begin(), typed.end(), keyRelease(leftAlt));
    EXPECT_NE(altDown, typed.end());
    EXPECT_GT(altUp, altDown);
    EXPECT_EQ(std::count_if(typed.begin(), typed.end(),
                            [](const RawInput &input) { return input.kind == RawInput::Kind::keyPress; }),
              static_cast<std::ptrdiff_t>(text.size()) + 2)
        << "the staying phone's text, Alt and C";
}

// Longer than any text a phone can send: refused on its own, with nothing
// waiting that it would overload.
TEST_F(ReleaseAllTest, ATextLongerThanTheBoundIsRefusedWithoutOverloading)
{
    EXPECT_FALSE(events().post(
        TextEvent{QString(static_cast<qsizetype>(control::InputQueueBound::longestText) + 1, QLatin1Char('a'))}));
    EXPECT_FALSE(events().isOverloaded());
    EXPECT_EQ(postedInput(), std::vector<RawInput>{});
    ASSERT_TRUE(events().post(TextEvent{"a"}));
    EXPECT_EQ(postedInput(), (std::vector<RawInput>{keyPress(KEY_A + 8), keyRelease(KEY_A + 8)}));
}

} // namespace
} // namespace quillfern::platform::x11::testing
