#pragma once

#include "ui/InvitationDialogPrompt.h"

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

#include <string_view>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quillfern::ui::testing {

using platform::x11::testing::TestDisplay;
using control::testing::ManualClock;

// Stand for the Allow letter and the "always" box's letter of the language
// under test among keys; the second lies beyond every real keysym.
constexpr KeySym allowLetter = NoSymbol;
constexpr KeySym alwaysLetter = 0x20000000;

// Keys for lowercase text, with '%' for the Allow letter.
inline std::vector<KeySym> typed(std::string_view text)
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

} // namespace quillfern::ui::testing
