#include "PhoneClient.h"
#include "peer/link/LinkServer.h"
#include "peer/trust/PairingCode.h"
#include "peer/trust/TrustAdmission.h"
#include "peer/trust/TrustedPhones.h"

#include <QTemporaryDir>

// Last: its X11 headers define names that Qt's headers use.
#include "PromptOnDisplay.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillfern::ui {
namespace {

using namespace std::chrono_literals;
using quillfern::testing::ClientProcess;
using quillfern::testing::wsClientScript;
using testing::allowButton;
using testing::alwaysBox;
using testing::declineButton;
using testing::PromptOnDisplayTest;
using testing::shownInvitation;

// What a phone that asked is told in the end, as the phone-side client
// prints it; nothing for a phone that left before an answer.
const QString declined = QStringLiteral("status 403");
const QString admitted = QStringLiteral("open");
const QString timedOut = QStringLiteral("status 408");

// The real prompt in front of a real link, wired as the application wires
// them: phones are separate processes, each from a loopback address of its
// own, and the user answers on the display through XTest.
class PromptEndingsTest : public PromptOnDisplayTest {
protected:
    // How long a phone waits here for the user; short, so that a phone left
    // unanswered is answered by the link within the test.
    static constexpr std::chrono::milliseconds invitationTimeout = 4s;

    void SetUp() override
    {
        PromptOnDisplayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        REQUIRE_PYTHON_CLIENT();
        ASSERT_TRUE(m_folder.isValid());
        peer::LinkServerConfig config;
        config.preferredPort = 0;
        config.identityPath = m_folder.filePath(QStringLiteral("identity.pem"));
        config.limits.invitationTimeout = invitationTimeout;
        m_trustedPhones = std::make_unique<peer::TrustedPhones>(
            peer::TrustedPhoneFile(m_folder.filePath(QStringLiteral("trusted-phones.json")),
                                   [] { return QDateTime::currentDateTime(); }),
            [this] { return m_link->certificateFingerprint(); }, [] { return QDateTime::currentDateTime(); });
        m_admission = std::make_unique<peer::TrustAdmission>(m_pairingCode, *m_trustedPhones);
        m_link = std::make_unique<peer::LinkServer>(config, *m_admission, m_prompt);
        QString error;
        ASSERT_TRUE(m_link->start(&error)) << error.toStdString();
    }

    // A phone asking to join from 127.0.0.`host`.
    struct Phone {
        QString address;
        std::unique_ptr<ClientProcess> client;
    };

    Phone asks(int host, const QString &name = QStringLiteral("Stranger"))
    {
        const QString address = QStringLiteral("127.0.0.%1").arg(host);
        return {address, std::make_unique<ClientProcess>(
                             wsClientScript(), QStringList{"--port", QString::number(m_link->port()), "--name", name,
                                                           "--source", address, "--timeout", "30"})};
    }

    // The phone's prompt once it is on the screen, or null.
    QPointer<QDialog> promptOf(const Phone &phone)
    {
        QDialog *window = nullptr;
        const bool shown = QTest::qWaitFor([&] { return (window = shownInvitation(phone.address)) != nullptr; }, 10000);
        return shown && QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }

    // Lets `phone` in as the owner would, once its prompt has been up long
    // enough.
    void allow(const Phone &phone)
    {
        const QPointer<QDialog> window = promptOf(phone);
        ASSERT_FALSE(window.isNull()) << "no prompt for " << phone.address.toStdString();
        ASSERT_TRUE(focus(window));
        m_clock.advance(InvitationDialogPrompt::allowDelay);
        ASSERT_TRUE(pressAltWithAllowLetter());
        EXPECT_TRUE(phone.client->waitForLine(admitted)) << phone.address.toStdString();
    }

    // Closes `window` as a window manager does when the user clicks its
    // close button.
    void closeAsTheWindowManager(QDialog &window)
    {
        Display *display = m_display.display();
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = static_cast<Window>(window.winId());
        event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, static_cast<Window>(window.winId()), False, NoEventMask, &event);
        XFlush(display);
    }

    KeySym declineKey() const { return mnemonicKey(QStringLiteral("invitation.decline")); }

    QTemporaryDir m_folder;
    peer::PairingCode m_pairingCode{m_clock};
    std::unique_ptr<peer::TrustedPhones> m_trustedPhones;
    std::unique_ptr<peer::TrustAdmission> m_admission;
    std::unique_ptr<peer::LinkServer> m_link;
};

// However one phone's prompt ends, that end answers that phone alone: the
// next phone, from another address, gets a prompt of its own and is let in
// when the owner allows it.
TEST_F(PromptEndingsTest, EveryEndOfAPromptAnswersThatPhoneAlone)
{
    struct Ending {
        const char *name;
        std::function<void(QDialog &, Phone &)> end;
        // What the phone is told; nothing when it left first.
        std::optional<QString> told;
    };
    const auto keys = [this](std::vector<KeySym> pressed, KeySym held = NoSymbol) {
        return [this, pressed, held](QDialog &window, Phone &) {
            ASSERT_TRUE(focus(&window));
            ASSERT_TRUE(press(pressed, held));
        };
    };
    const Ending endings[] = {
        {"Escape", keys({XK_Escape}), declined},
        {"Return", keys({XK_Return}), declined},
        {"Space", keys({XK_space}), declined},
        {"Alt with the Decline letter", keys({declineKey()}, XK_Alt_L), declined},
        {"a click on Decline", [this](QDialog &window, Phone &) { click(*declineButton(window)); }, declined},
        {"closed by the window manager", [this](QDialog &window, Phone &) { closeAsTheWindowManager(window); },
         declined},
        {"the \"always\" box ticked, then Escape",
         [this](QDialog &window, Phone &) {
             click(*alwaysBox(window));
             ASSERT_TRUE(QTest::qWaitFor([&] { return alwaysBox(window)->isChecked(); }));
             ASSERT_TRUE(focus(&window));
             ASSERT_TRUE(press({XK_Escape}));
         },
         declined},
        {"Alt with the Allow letter",
         [this](QDialog &window, Phone &) {
             ASSERT_TRUE(focus(&window));
             m_clock.advance(InvitationDialogPrompt::allowDelay);
             ASSERT_TRUE(pressAltWithAllowLetter());
         },
         admitted},
        {"a click on Allow",
         [this](QDialog &window, Phone &) {
             ASSERT_TRUE(focus(&window));
             m_clock.advance(InvitationDialogPrompt::allowDelay);
             click(*allowButton(window));
         },
         admitted},
        {"nobody answers in time", [](QDialog &, Phone &) {}, timedOut},
        {"the phone gives up", [](QDialog &, Phone &phone) { phone.client->kill(); }, std::nullopt},
        {"the phone gives up as Escape is pressed",
         [this](QDialog &window, Phone &phone) {
             ASSERT_TRUE(focus(&window));
             phone.client->kill();
             ASSERT_TRUE(press({XK_Escape}));
         },
         std::nullopt},
    };
    int host = 10;
    for (const Ending &ending : endings) {
        SCOPED_TRACE(ending.name);
        Phone stranger = asks(++host);
        const QPointer<QDialog> window = promptOf(stranger);
        ASSERT_FALSE(window.isNull());
        ending.end(*window, stranger);
        if (ending.told) {
            EXPECT_TRUE(stranger.client->waitForLine(*ending.told, invitationTimeout + 5s));
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull() || !window->isVisible(); }));

        const Phone owner = asks(++host, QStringLiteral("Owner"));
        allow(owner);
        owner.client->kill();
        stranger.client->kill();
    }
}

// Answering one of two prompts open at once leaves the other waiting for its
// own answer, and a third phone is asked as usual.
TEST_F(PromptEndingsTest, AnsweringOneOfTwoOpenPromptsLeavesTheOtherWaiting)
{
    const Phone stranger = asks(40);
    const Phone friendly = asks(41, QStringLiteral("Friend"));
    const QPointer<QDialog> strangerWindow = promptOf(stranger);
    ASSERT_FALSE(strangerWindow.isNull());
    ASSERT_FALSE(promptOf(friendly).isNull());

    ASSERT_TRUE(focus(strangerWindow));
    ASSERT_TRUE(press({XK_Escape}));
    EXPECT_TRUE(stranger.client->waitForLine(declined));
    allow(friendly);

    const Phone owner = asks(42, QStringLiteral("Owner"));
    allow(owner);
}

} // namespace
} // namespace quillfern::ui
