#include "ui/InvitationDialogPrompt.h"

#include "FocusedWindow.h"
#include "ManualClock.h"
#include "RequireFacility.h"
#include "ShownInvitation.h"
#include "TestDisplay.h"
#include "l10n/MacLocalizationManager.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGuiApplication>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quillfern::ui {
namespace {

using namespace std::chrono_literals;
using platform::x11::testing::FocusedWindow;
using platform::x11::testing::TestDisplay;
using testing::allowButton;
using testing::alwaysBox;
using testing::declineButton;
using testing::GivenAnswers;
using control::testing::ManualClock;
using testing::shownInvitation;

// Stand for the Allow letter and the "always" box's letter of the language
// under test among keys; the second lies beyond every real keysym.
constexpr KeySym allowLetter = NoSymbol;
constexpr KeySym alwaysLetter = 0x20000000;

// Keys for lowercase text, with '%' for the Allow letter.
std::vector<KeySym> typed(std::string_view text)
{
    std::vector<KeySym> keys;
    for (const char character : text) {
        // Latin-1 keysyms are the characters themselves.
        keys.push_back(character == '%' ? allowLetter : character == '\n' ? XK_Return : KeySym(character));
    }
    return keys;
}

// The real prompt on the test display, driven through XTest by a client of
// its own, as the user's keyboard and mouse would.
class PromptOnDisplayTest : public ::testing::Test {
protected:
    explicit PromptOnDisplayTest(const QString &language = QStringLiteral("en"))
        : m_texts({language}, QStringLiteral(":/l10n"), QStringLiteral("https://quillfern.invalid"))
    {
    }

    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(QGuiApplication::platformName() == QLatin1String("xcb"),
                                   "needs an X display (DISPLAY) for Qt's xcb platform");
        QUILLFERN_REQUIRE_FACILITY(m_display.unavailableReason().isEmpty(), m_display.unavailableReason().constData());
    }

    // Asks for a new phone and waits until its window is on the screen,
    // away from the pointer.
    QPointer<QDialog> ask(InvitationDialogPrompt &prompt, GivenAnswers &answers)
    {
        Display *display = m_display.display();
        XTestFakeMotionEvent(display, DefaultScreen(display), DisplayWidth(display, DefaultScreen(display)) - 1,
                             DisplayHeight(display, DefaultScreen(display)) - 1, CurrentTime);
        XSync(display, False);
        const QString address = QStringLiteral("192.168.1.%1").arg(++m_lastPeer);
        prompt.ask({m_lastPeer, QStringLiteral("Stranger"), address}, answers.recorder());
        QDialog *window = shownInvitation(address);
        return window && QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }

    // Gives `window` the keyboard from outside, as a click on it or the
    // window manager would.
    bool focus(QDialog *window)
    {
        XSetInputFocus(m_display.display(), window->winId(), RevertToParent, CurrentTime);
        XFlush(m_display.display());
        return QTest::qWaitFor([&] { return window->isActiveWindow(); });
    }

    // Asks, and gives the new window the keyboard.
    QPointer<QDialog> askInFocus(InvitationDialogPrompt &prompt, GivenAnswers &answers)
    {
        const QPointer<QDialog> window = ask(prompt, answers);
        return window && focus(window) ? window : nullptr;
    }

    // Taps each key while `held` is down; false, sending nothing, when the
    // layout lacks one.
    bool press(const std::vector<KeySym> &keys, KeySym held = NoSymbol)
    {
        std::vector<unsigned> keycodes;
        for (const KeySym keysym : keys) {
            const std::vector<int> holding = m_display.keycodesHolding(keysym == allowLetter    ? allowKey()
                                                                       : keysym == alwaysLetter ? alwaysKey()
                                                                                                : keysym);
            if (holding.empty()) {
                return false;
            }
            keycodes.push_back(static_cast<unsigned>(holding.front()));
        }
        const std::vector<int> heldKeycodes = m_display.keycodesHolding(held);
        if (held != NoSymbol && heldKeycodes.empty()) {
            return false;
        }
        Display *display = m_display.display();
        if (held != NoSymbol) {
            XTestFakeKeyEvent(display, static_cast<unsigned>(heldKeycodes.front()), True, CurrentTime);
        }
        for (const unsigned keycode : keycodes) {
            XTestFakeKeyEvent(display, keycode, True, CurrentTime);
            XTestFakeKeyEvent(display, keycode, False, CurrentTime);
        }
        if (held != NoSymbol) {
            XTestFakeKeyEvent(display, static_cast<unsigned>(heldKeycodes.front()), False, CurrentTime);
        }
        XFlush(display);
        return true;
    }

    bool pressAltWithAllowLetter() { return press({allowLetter}, XK_Alt_L); }

    void moveTo(const QWidget &widget)
    {
        const QPoint at = widget.mapToGlobal(widget.rect().center());
        XTestFakeMotionEvent(m_display.display(), DefaultScreen(m_display.display()), at.x(), at.y(), CurrentTime);
        XFlush(m_display.display());
    }

    void click(const QWidget &widget)
    {
        moveTo(widget);
        XTestFakeButtonEvent(m_display.display(), Button1, True, CurrentTime);
        XTestFakeButtonEvent(m_display.display(), Button1, False, CurrentTime);
        XFlush(m_display.display());
    }

    // Waits until `window` has handled all that was sent to it, and a click
    // that a shortcut started has come to its end: the pointer moving onto
    // Decline comes after the rest.
    bool settle(const QPointer<QDialog> &window)
    {
        if (!window || !window->isVisible()) {
            return true;
        }
        const QPointer<QPushButton> allow = allowButton(*window);
        const QPointer<QCheckBox> always = alwaysBox(*window);
        const QPointer<QPushButton> decline = declineButton(*window);
        moveTo(*decline);
        return QTest::qWaitFor([&] { return !window || !window->isVisible() || decline->underMouse(); })
               && QTest::qWaitFor([&] { return (!allow || !allow->isDown()) && (!always || !always->isDown()); });
    }

    // The letter that the table marks in the label under `key`, which Alt
    // takes to that control.
    KeySym mnemonicKey(const QString &key) const
    {
        const QString label = m_texts.localizedString(key);
        const QByteArray letter = label.mid(label.indexOf(QLatin1Char('&')) + 1, 1).toLower().toLatin1();
        return XStringToKeysym(letter.constData());
    }
    KeySym allowKey() const { return mnemonicKey(QStringLiteral("invitation.allow")); }
    KeySym alwaysKey() const { return mnemonicKey(QStringLiteral("invitation.always")); }

    TestDisplay m_display;
    const l10n::MacLocalizationManager m_texts;
    ManualClock m_clock;
    InvitationDialogPrompt m_prompt{m_texts, m_clock};
    quint64 m_lastPeer = 0;
};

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
