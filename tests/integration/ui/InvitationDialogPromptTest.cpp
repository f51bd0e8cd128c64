#include "PromptOnDisplay.h"

#include "FocusedWindow.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace quillfern::ui {
namespace {

using namespace std::chrono_literals;
using platform::x11::testing::FocusedWindow;
using testing::allowButton;
using testing::alwaysBox;
using testing::alwaysLetter;
using testing::allowLetter;
using testing::GivenAnswers;
using testing::PromptOnDisplayTest;
using testing::typed;

// Named by its language code.
class EveryLanguageTest : public PromptOnDisplayTest, public ::testing::WithParamInterface<std::string> {
protected:
    EveryLanguageTest()
        : PromptOnDisplayTest(QString::fromStdString(GetParam()))
    {
    }
};

std::vector<std::string> everyLanguage()
{
    std::vector<std::string> codes;
    for (const QString &code : l10n::MacLocalizationManager::supportedLanguages) {
        codes.push_back(code.toStdString());
    }
    return codes;
}

// A prompt that comes up while the user types elsewhere takes none of the
// keys: they go on reaching the window the user is in, the prompt's Allow
// letter among them.
TEST_P(EveryLanguageTest, KeysTypedElsewhereAsThePromptAppearsStayThere)
{
    FocusedWindow elsewhere(m_display);
    ASSERT_TRUE(elsewhere.hasFocus());
    const std::vector<KeySym> before = typed("i am typing a note ");
    const std::vector<KeySym> after = typed("% and %%% accept it\n");
    ASSERT_TRUE(press(before));
    GivenAnswers answers;
    const QPointer<QDialog> window = ask(m_prompt, answers);
    ASSERT_FALSE(window.isNull());
    m_clock.advance(10s);
    ASSERT_TRUE(press(after));

    const QString letter = QString::fromLatin1(XKeysymToString(allowKey()));
    const QString expected = QStringLiteral("i am typing a note %1 and %1%1%1 accept it\n").arg(letter);
    const std::vector presses = elsewhere.waitForCharacters(static_cast<std::size_t>(expected.size()));
    EXPECT_EQ(FocusedWindow::textOf(presses).toStdString(), expected.toStdString());
    ASSERT_TRUE(settle(window));
    EXPECT_TRUE(answers.given.empty());
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isActiveWindow());
}

// Even in the active prompt, long after it appeared, no key but Alt with the
// Allow letter lets a phone in; Enter, Space and Escape decline.
TEST_P(EveryLanguageTest, NoOtherKeysInThePromptAllow)
{
    struct KeysCase {
        const char *name;
        KeySym held;
        std::vector<KeySym> keys;
        // What the keys answer by themselves: nothing, or a decline.
        std::vector<peer::PromptAnswer> answered;
    };
    const KeysCase cases[] = {
        {"the Allow letter alone", NoSymbol, {allowLetter}, {}},
        {"the Allow letter with Shift", XK_Shift_L, {allowLetter}, {}},
        {"Space", NoSymbol, {XK_space}, {peer::PromptAnswer::decline}},
        {"Tab, then Space", NoSymbol, {XK_Tab, XK_space}, {peer::PromptAnswer::decline}},
        {"arrows, then Space", NoSymbol, {XK_Left, XK_Right, XK_space}, {peer::PromptAnswer::decline}},
        {"Return", NoSymbol, {XK_Return}, {peer::PromptAnswer::decline}},
        {"keypad Enter", NoSymbol, {XK_KP_Enter}, {peer::PromptAnswer::decline}},
        {"Escape", NoSymbol, {XK_Escape}, {peer::PromptAnswer::decline}},
        {"a sentence", NoSymbol, typed("%accept% it\n"), {peer::PromptAnswer::decline}},
    };
    for (const KeysCase &keys : cases) {
        SCOPED_TRACE(keys.name);
        GivenAnswers answers;
        const QPointer<QDialog> window = askInFocus(m_prompt, answers);
        ASSERT_FALSE(window.isNull());
        m_clock.advance(InvitationDialogPrompt::allowDelay);
        ASSERT_TRUE(press(keys.keys, keys.held));
        ASSERT_TRUE(settle(window));
        EXPECT_EQ(answers.given, keys.answered);
        m_prompt.withdraw(m_lastPeer);
    }
}

// Alt with the Allow letter and a click on Allow take effect once the
// prompt has been the active window for the delay, and not a moment before.
TEST_P(EveryLanguageTest, AllowTakesAltWithItsLetterOrAClickOnceTheDelayIsOver)
{
    struct WayCase {
        const char *name;
        std::function<bool(QDialog &)> allow;
    };
    const WayCase ways[] = {
        {"Alt with the Allow letter", [this](QDialog &) { return pressAltWithAllowLetter(); }},
        {"a click",
         [this](QDialog &window) {
             click(*allowButton(window));
             return true;
         }},
    };
    for (const WayCase &way : ways) {
        SCOPED_TRACE(way.name);
        GivenAnswers answers;
        const QPointer<QDialog> window = askInFocus(m_prompt, answers);
        ASSERT_FALSE(window.isNull());

        m_clock.advance(InvitationDialogPrompt::allowDelay - 1ms);
        ASSERT_TRUE(way.allow(*window));
        ASSERT_TRUE(settle(window));
        EXPECT_TRUE(answers.given.empty());
        ASSERT_FALSE(window.isNull());

        m_clock.advance(1ms);
        ASSERT_TRUE(way.allow(*window));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.given.empty(); }));
        EXPECT_EQ(answers.given, std::vector{peer::PromptAnswer::allowOnce});
    }
}

// With several prompts stacked, the second click of a double click on one
// lands on the one beneath; a click on a window the user is not in is never
// consent, however long it has been up.
TEST_P(EveryLanguageTest, AClickOnAPromptThatIsNotActiveDoesNotAllow)
{
    GivenAnswers answers;
    const QPointer<QDialog> window = ask(m_prompt, answers);
    ASSERT_FALSE(window.isNull());
    m_clock.advance(10s);
    ASSERT_FALSE(window->isActiveWindow());

    click(*allowButton(*window));
    ASSERT_TRUE(settle(window));
    EXPECT_TRUE(answers.given.empty());
}

// The "always" box is out of the keyboard's reach but for Alt with its
// letter: no other key ticks it, none of them lets the phone in, and Allow
// afterwards trusts the phone for good only when the box was ticked.
TEST_P(EveryLanguageTest, OnlyAltWithItsLetterOrAClickTicksTheAlwaysBox)
{
    struct BoxCase {
        const char *name;
        std::function<bool(QDialog &)> act;
        bool ticked;
        // What the keys answer by themselves: nothing, or a decline.
        std::vector<peer::PromptAnswer> answered;
    };
    const auto keys = [this](std::vector<KeySym> pressed, KeySym held = NoSymbol) {
        return [this, pressed, held](QDialog &) { return press(pressed, held); };
    };
    const auto altWithBoxLetter = [this](QDialog &window) {
        return press({alwaysLetter}, XK_Alt_L) && QTest::qWaitFor([&] { return alwaysBox(window)->isChecked(); });
    };
    const BoxCase cases[] = {
        {"the box letter alone", keys({alwaysLetter}), false, {}},
        {"the box letter with Shift", keys({alwaysLetter}, XK_Shift_L), false, {}},
        {"Space", keys({XK_space}), false, {peer::PromptAnswer::decline}},
        {"Tab, then Space", keys({XK_Tab, XK_space}), false, {peer::PromptAnswer::decline}},
        {"Tab twice, then Space", keys({XK_Tab, XK_Tab, XK_space}), false, {peer::PromptAnswer::decline}},
        {"Alt with the box letter", altWithBoxLetter, true, {}},
        {"Alt with the box letter twice",
         [&](QDialog &window) {
             return altWithBoxLetter(window) && press({alwaysLetter}, XK_Alt_L)
                    && QTest::qWaitFor([&] { return !alwaysBox(window)->isChecked(); });
         },
         false,
         {}},
        {"a click on the box",
         [this](QDialog &window) {
             click(*alwaysBox(window));
             return true;
         },
         true,
         {}},
    };
    for (const BoxCase &c : cases) {
        SCOPED_TRACE(c.name);
        GivenAnswers answers;
        const QPointer<QDialog> window = askInFocus(m_prompt, answers);
        ASSERT_FALSE(window.isNull());
        ASSERT_FALSE(alwaysBox(*window)->isChecked());
        m_clock.advance(InvitationDialogPrompt::allowDelay);
        ASSERT_TRUE(c.act(*window));
        ASSERT_TRUE(settle(window));
        EXPECT_EQ(answers.given, c.answered);
        if (!c.answered.empty()) {
            continue;
        }
        ASSERT_FALSE(window.isNull());
        EXPECT_EQ(alwaysBox(*window)->isChecked(), c.ticked);
        ASSERT_TRUE(pressAltWithAllowLetter());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !answers.given.empty(); }));
        EXPECT_EQ(answers.given,
                  std::vector{c.ticked ? peer::PromptAnswer::allowAlways : peer::PromptAnswer::allowOnce});
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, EveryLanguageTest, ::testing::ValuesIn(everyLanguage()),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });

// On the steady clock, Alt with the Allow letter pressed over and over from
// the moment the prompt becomes active lets the phone in, and no sooner than
// the delay.
TEST_F(PromptOnDisplayTest, OnTheSteadyClockAllowWaitsOutTheDelay)
{
    const control::SteadyClock steady{};
    InvitationDialogPrompt prompt(m_texts, steady);
    GivenAnswers answers;
    const auto asked = std::chrono::steady_clock::now();
    const QPointer<QDialog> window = askInFocus(prompt, answers);
    ASSERT_FALSE(window.isNull());
    const auto answered = [&] { return !answers.given.empty(); };
    for (int presses = 0; presses < 50; ++presses) {
        ASSERT_TRUE(pressAltWithAllowLetter());
        if (QTest::qWaitFor(answered, 200)) {
            break;
        }
    }
    const auto waited = std::chrono::steady_clock::now() - asked;

    EXPECT_EQ(answers.given, std::vector{peer::PromptAnswer::allowOnce});
    EXPECT_GE(waited, InvitationDialogPrompt::allowDelay);
}

} // namespace
} // namespace quillfern::ui
