#include "ui/InvitationDialogPrompt.h"

#include "ManualClock.h"
#include "ShownInvitation.h"
#include "l10n/MacLocalizationManager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <chrono>
#include <functional>

namespace quillfern::ui {
namespace {

using namespace std::chrono_literals;
using testing::GivenAnswers;
using control::testing::ManualClock;
using testing::allowButton;
using testing::alwaysBox;
using testing::declineButton;
using testing::shownInvitation;

class InvitationDialogPromptTest : public ::testing::Test {
protected:
    // Makes `window` the active one, as a click on it or the window
    // manager would.
    static bool activate(const QPointer<QDialog> &window)
    {
        if (!window) {
            return false;
        }
        window->activateWindow();
        return QTest::qWaitForWindowActive(window);
    }

    // Nothing when the window is gone.
    static void clickAllow(const QPointer<QDialog> &window)
    {
        if (window) {
            QTest::mouseClick(allowButton(*window), Qt::LeftButton);
        }
    }

    const l10n::MacLocalizationManager m_texts{{QStringLiteral("en")},
                                               QStringLiteral(":/l10n"),
                                               QStringLiteral("https://quillfern.invalid")};
    ManualClock m_clock;
    InvitationDialogPrompt m_prompt{m_texts, m_clock};
    GivenAnswers m_answers;
};

// Any device can take any name, markup included, and the name of a phone
// the user already let in. The prompt must show the name inert and the
// address that tells the devices apart.
TEST_F(InvitationDialogPromptTest, ShowsTheChosenNameAsPlainTextBesideTheAddress)
{
    const peer::PeerId peers[] = {
        {1, QStringLiteral("<b>Anna</b> <a href=\"https://quillfern.invalid\">phone</a>"),
         QStringLiteral("192.168.1.20")},
        {2, QStringLiteral("Anna's phone"), QStringLiteral("192.168.1.21")},
        {3, QStringLiteral("Anna's phone"), QStringLiteral("fe80::1")},
    };
    for (const peer::PeerId &peer : peers) {
        m_prompt.ask(peer, [](peer::PromptAnswer) {});
    }

    for (const peer::PeerId &peer : peers) {
        QDialog *window = shownInvitation(peer.address);
        ASSERT_NE(window, nullptr) << peer.address.toStdString();
        // The window's title is the application's, whatever the phone says.
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Quillfern"));
        EXPECT_FALSE(window->isModal());
        const auto *question = window->findChild<QLabel *>(QStringLiteral("question"));
        ASSERT_NE(question, nullptr);
        EXPECT_EQ(question->textFormat(), Qt::PlainText);
        EXPECT_TRUE(question->text().contains(peer.displayName)) << question->text().toStdString();
    }
    for (const peer::PeerId &peer : peers) {
        m_prompt.withdraw(peer.id);
    }
}

// A window that appears, or comes back to the front, under a click or a key
// meant for something else must not take it as the user's consent.
TEST_F(InvitationDialogPromptTest, AllowCountsOnlyInAWindowActiveForTheDelay)
{
    m_prompt.ask({1, QStringLiteral("Anna's phone"), QStringLiteral("192.168.1.20")}, m_answers.recorder());
    const QPointer<QDialog> window = shownInvitation(QStringLiteral("192.168.1.20"));
    ASSERT_FALSE(window.isNull());

    // Long on screen, but the click lands on a window the user is not in.
    m_clock.advance(10s);
    clickAllow(window);
    EXPECT_TRUE(m_answers.given.empty());

    ASSERT_TRUE(activate(window));
    clickAllow(window);
    m_clock.advance(InvitationDialogPrompt::allowDelay - 1ms);
    clickAllow(window);
    EXPECT_TRUE(m_answers.given.empty());

    m_clock.advance(1ms);
    clickAllow(window);
    EXPECT_EQ(m_answers.given, std::vector{peer::PromptAnswer::allowOnce});
}

TEST_F(InvitationDialogPromptTest, ComingBackToAWindowHoldsItsAllowBackAgain)
{
    m_prompt.ask({1, QStringLiteral("Anna's phone"), QStringLiteral("192.168.1.20")}, m_answers.recorder());
    m_prompt.ask({2, QStringLiteral("Ben's phone"), QStringLiteral("192.168.1.21")}, [](peer::PromptAnswer) {});
    const QPointer<QDialog> anna = shownInvitation(QStringLiteral("192.168.1.20"));
    const QPointer<QDialog> ben = shownInvitation(QStringLiteral("192.168.1.21"));
    ASSERT_FALSE(anna.isNull());
    ASSERT_FALSE(ben.isNull());

    ASSERT_TRUE(activate(anna));
    m_clock.advance(InvitationDialogPrompt::allowDelay);
    ASSERT_TRUE(activate(ben));
    ASSERT_TRUE(activate(anna));
    clickAllow(anna);
    EXPECT_TRUE(m_answers.given.empty());

    m_clock.advance(InvitationDialogPrompt::allowDelay);
    clickAllow(anna);
    EXPECT_EQ(m_answers.given, std::vector{peer::PromptAnswer::allowOnce});
    m_prompt.withdraw(2);
}

// Each invitation ends once: by the user's answer, or withdrawn without
// one; the others stay up meanwhile.
TEST_F(InvitationDialogPromptTest, EachWindowAnswersAtMostOnceAndWithdrawnOnesNever)
{
    GivenAnswers escaped;
    GivenAnswers closed;
    GivenAnswers withdrawn;
    GivenAnswers allowed;
    m_prompt.ask({1, QStringLiteral("Escaped"), QStringLiteral("10.0.0.1")}, escaped.recorder());
    m_prompt.ask({2, QStringLiteral("Closed"), QStringLiteral("10.0.0.2")}, closed.recorder());
    m_prompt.ask({3, QStringLiteral("Withdrawn"), QStringLiteral("10.0.0.3")}, withdrawn.recorder());
    m_prompt.ask({4, QStringLiteral("Allowed"), QStringLiteral("10.0.0.4")}, allowed.recorder());

    QTest::keyClick(shownInvitation(QStringLiteral("10.0.0.1")), Qt::Key_Escape);
    shownInvitation(QStringLiteral("10.0.0.2"))->close();
    m_prompt.withdraw(3);
    const QPointer<QDialog> allowedWindow = shownInvitation(QStringLiteral("10.0.0.4"));
    ASSERT_TRUE(activate(allowedWindow));
    m_clock.advance(InvitationDialogPrompt::allowDelay);
    clickAllow(allowedWindow);
    // Late news of the phones changes nothing any more.
    for (quint64 id : {1, 2, 3, 4}) {
        m_prompt.withdraw(id);
    }

    EXPECT_EQ(escaped.given, std::vector{peer::PromptAnswer::decline});
    EXPECT_EQ(closed.given, std::vector{peer::PromptAnswer::decline});
    EXPECT_TRUE(withdrawn.given.empty());
    EXPECT_EQ(allowed.given, std::vector{peer::PromptAnswer::allowOnce});
    for (const char *address : {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}) {
        EXPECT_EQ(shownInvitation(QString::fromLatin1(address)), nullptr) << address;
    }
}

// Trusting a phone for good takes the box and Allow; the box alone answers
// nothing, it starts off in every window, and whatever ends a window but
// Allow declines however the box stands.
TEST_F(InvitationDialogPromptTest, AlwaysAllowsOnlyWithTheBoxTickedAndAllow)
{
    struct EndCase {
        const char *name;
        bool tick;
        std::function<void(QDialog &)> end;
        peer::PromptAnswer answered;
    };
    const EndCase cases[] = {
        {"Allow", false, [](QDialog &window) { clickAllow(&window); }, peer::PromptAnswer::allowOnce},
        {"the box, then Allow", true, [](QDialog &window) { clickAllow(&window); }, peer::PromptAnswer::allowAlways},
        {"the box, then Decline", true,
         [](QDialog &window) { QTest::mouseClick(declineButton(window), Qt::LeftButton); },
         peer::PromptAnswer::decline},
        {"the box, then Escape", true, [](QDialog &window) { QTest::keyClick(&window, Qt::Key_Escape); },
         peer::PromptAnswer::decline},
        {"the box, then closing", true, [](QDialog &window) { window.close(); }, peer::PromptAnswer::decline},
    };
    quint64 lastPeer = 0;
    for (const EndCase &c : cases) {
        SCOPED_TRACE(c.name);
        GivenAnswers answers;
        const QString address = QStringLiteral("192.168.1.%1").arg(++lastPeer);
        m_prompt.ask({lastPeer, QStringLiteral("Anna's phone"), address}, answers.recorder());
        const QPointer<QDialog> window = shownInvitation(address);
        ASSERT_FALSE(window.isNull());
        QCheckBox *always = alwaysBox(*window);
        ASSERT_NE(always, nullptr);
        EXPECT_FALSE(always->isChecked());
        EXPECT_EQ(always->focusPolicy(), Qt::NoFocus);
        ASSERT_TRUE(activate(window));
        m_clock.advance(InvitationDialogPrompt::allowDelay);
        if (c.tick) {
            QTest::mouseClick(always, Qt::LeftButton);
            EXPECT_TRUE(always->isChecked());
            EXPECT_TRUE(answers.given.empty());
        }
        c.end(*window);
        EXPECT_EQ(answers.given, std::vector{c.answered});
    }
}

TEST_F(InvitationDialogPromptTest, WindowsLeftOpenCloseUnansweredWithThePrompt)
{
    QPointer<QDialog> window;
    {
        InvitationDialogPrompt prompt(m_texts, m_clock);
        prompt.ask({1, QStringLiteral("Anna's phone"), QStringLiteral("192.168.1.20")}, m_answers.recorder());
        window = shownInvitation(QStringLiteral("192.168.1.20"));
        ASSERT_NE(window, nullptr);
    }
    EXPECT_TRUE(window.isNull());
    EXPECT_TRUE(m_answers.given.empty());
}

} // namespace
} // namespace quillfern::ui
