#include "ControlDoubles.h"

#include "control/CommandDispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QStringList>

namespace quillfern::control {
namespace {

using namespace std::chrono_literals;
using protocol::InputEvent;
using protocol::InputType;
using protocol::PeerResponse;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

InputEvent event(InputType type, std::optional<QString> text = std::nullopt)
{
    InputEvent e;
    e.type = type;
    e.text = std::move(text);
    return e;
}

PeerResponse reply(const char *action, bool success, std::optional<QString> reason = std::nullopt)
{
    PeerResponse response;
    response.action = QString::fromLatin1(action);
    response.success = success;
    response.reason = std::move(reason);
    return response;
}

// A dispatcher on recorded services, as a phone's messages meet it.
struct PowerDesk : testing::RecordingServices {
    PowerDesk()
        : dispatcher(commandServices(), responses, ShortcutProfile::linuxDesktop("GNOME"))
    {
    }

    const PeerResponse &lastReply() const { return responses.sent.back(); }

    // The phone's first ask, which the desktop answers with what confirms it.
    QString askFor(InputType type)
    {
        dispatcher.handleEvent(event(type));
        EXPECT_EQ(lastReply().reason, QStringLiteral("needsConfirmation"));
        return lastReply().confirmation.value_or(QString());
    }

    std::vector<PowerAction> requested() const
    {
        std::vector<PowerAction> actions;
        for (const auto &request : power.requests) {
            actions.push_back(request.action);
        }
        return actions;
    }

    CommandDispatcher dispatcher;
};

class PowerAndLinkTest : public ::testing::Test, protected PowerDesk {};

TEST_F(PowerAndLinkTest, TheOfferedActionsAreAnsweredByTheirWireNames)
{
    power.offered = {PowerAction::lockScreen, PowerAction::suspend, PowerAction::logOut};

    dispatcher.handleEvent(event(InputType::requestPowerActions));

    ASSERT_EQ(responses.sent.size(), 1u);
    EXPECT_EQ(lastReply().action, QStringLiteral("powerActions"));
    EXPECT_TRUE(lastReply().success);
    EXPECT_EQ(lastReply().offered, QStringList({"lockScreen", "suspend", "logOut"}));
}

TEST_F(PowerAndLinkTest, LockingTakesOneMessageAndAnswersWhenTheDesktopDid)
{
    dispatcher.handleEvent(event(InputType::lockScreen));

    EXPECT_THAT(requested(), ElementsAre(PowerAction::lockScreen));
    EXPECT_THAT(responses.sent, IsEmpty());
    power.requests[0].done(SessionPower::Outcome::accepted);
    EXPECT_EQ(lastReply(), reply("lockScreen", true));
}

// Each action that ends the user's work, asked and then confirmed.
TEST_F(PowerAndLinkTest, ActionsThatEndTheSessionWaitForTheirConfirmation)
{
    const std::pair<InputType, PowerAction> actions[] = {{InputType::suspend, PowerAction::suspend},
                                                         {InputType::restart, PowerAction::restart},
                                                         {InputType::powerOff, PowerAction::powerOff},
                                                         {InputType::logOut, PowerAction::logOut}};
    for (const auto &[type, action] : actions) {
        SCOPED_TRACE(protocol::inputTypeName(type));
        power.requests.clear();
        const QString confirmation = askFor(type);
        EXPECT_FALSE(lastReply().success);
        EXPECT_EQ(lastReply().action, QString::fromLatin1(protocol::inputTypeName(type)));
        EXPECT_EQ(confirmation.size(), 22);
        EXPECT_THAT(requested(), IsEmpty());

        dispatcher.handleEvent(event(type, confirmation));

        EXPECT_THAT(requested(), ElementsAre(action));
    }
}

TEST_F(PowerAndLinkTest, EachAskGetsAConfirmationOfItsOwn)
{
    const QString first = askFor(InputType::suspend);
    const QString second = askFor(InputType::suspend);

    EXPECT_NE(first, second);
}

// A confirmation that does not fit does nothing, and uses up the one that
// was waiting, so that it cannot be guessed at.
TEST_F(PowerAndLinkTest, NothingIsDoneWithoutTheConfirmationThatWasAnswered)
{
    struct Case {
        const char *name;
        std::function<void(PowerDesk &)> send;
    };
    const Case cases[] = {
        {"never asked", [](PowerDesk &t) { t.dispatcher.handleEvent(event(InputType::powerOff, "abc")); }},
        {"made up",
         [](PowerDesk &t) {
             t.askFor(InputType::powerOff);
             t.dispatcher.handleEvent(event(InputType::powerOff, "AAAAAAAAAAAAAAAAAAAAAA"));
         }},
        {"an empty one",
         [](PowerDesk &t) {
             t.askFor(InputType::powerOff);
             t.dispatcher.handleEvent(event(InputType::powerOff, ""));
         }},
        {"another action's",
         [](PowerDesk &t) {
             const QString forSuspend = t.askFor(InputType::suspend);
             t.dispatcher.handleEvent(event(InputType::powerOff, forSuspend));
         }},
        {"replaced by a later ask",
         [](PowerDesk &t) {
             const QString first = t.askFor(InputType::powerOff);
             t.askFor(InputType::powerOff);
             t.dispatcher.handleEvent(event(InputType::powerOff, first));
         }},
        {"too late",
         [](PowerDesk &t) {
             const QString confirmation = t.askFor(InputType::powerOff);
             t.clock.advance(PowerCommands::confirmationLifetime + 1ms);
             t.dispatcher.handleEvent(event(InputType::powerOff, confirmation));
         }},
        {"after a wrong one",
         [](PowerDesk &t) {
             const QString confirmation = t.askFor(InputType::powerOff);
             t.dispatcher.handleEvent(event(InputType::powerOff, "wrong"));
             t.dispatcher.handleEvent(event(InputType::powerOff, confirmation));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PowerDesk fresh;
        c.send(fresh);
        EXPECT_THAT(fresh.requested(), IsEmpty());
        EXPECT_EQ(fresh.lastReply(), reply("powerOff", false, "unconfirmed"));
    }
}

TEST_F(PowerAndLinkTest, AConfirmationCountsOnceAndUntilItsLastMoment)
{
    const QString confirmation = askFor(InputType::restart);
    clock.advance(PowerCommands::confirmationLifetime);

    dispatcher.handleEvent(event(InputType::restart, confirmation));
    dispatcher.handleEvent(event(InputType::restart, confirmation));

    EXPECT_THAT(requested(), ElementsAre(PowerAction::restart));
    EXPECT_EQ(lastReply().reason, QStringLiteral("unconfirmed"));
}

TEST_F(PowerAndLinkTest, TheDesktopsAnswerReachesThePhone)
{
    const std::pair<SessionPower::Outcome, PeerResponse> outcomes[] = {
        {SessionPower::Outcome::accepted, reply("suspend", true)},
        {SessionPower::Outcome::notOffered, reply("suspend", false, "notOffered")},
        {SessionPower::Outcome::refused, reply("suspend", false, "refused")},
    };
    for (const auto &[outcome, reply] : outcomes) {
        dispatcher.handleEvent(event(InputType::suspend, askFor(InputType::suspend)));
        power.requests.back().done(outcome);
        EXPECT_EQ(lastReply(), reply);
    }
}

TEST_F(PowerAndLinkTest, AWebAddressOpensOnceInTheBrowser)
{
    dispatcher.handleEvent(event(InputType::openLink, "https://example.org/a?b=c#d"));

    ASSERT_EQ(links.opened.size(), 1u);
    EXPECT_EQ(links.opened[0], QUrl("https://example.org/a?b=c#d"));
    EXPECT_EQ(lastReply(), reply("openLink", true));
}

TEST_F(PowerAndLinkTest, AnAddressNoBrowserOpenedIsSaidToBeNotOpened)
{
    links.opens = false;

    dispatcher.handleEvent(event(InputType::openLink, "http://example.org/"));

    EXPECT_EQ(lastReply(), reply("openLink", false, "notOpened"));
}

TEST_F(PowerAndLinkTest, AddressesThatAreNoWebPageAreRefusedAndOpenNothing)
{
    const std::pair<std::optional<QString>, const char *> cases[] = {
        {std::nullopt, "noAddress"},
        {"", "noAddress"},
        {"file:///etc/passwd", "notWebAddress"},
        {"/etc/passwd", "notWebAddress"},
        {"javascript:alert(1)", "notWebAddress"},
        {"data:text/html,<b>hi</b>", "notWebAddress"},
        {"ftp://example.org/", "notWebAddress"},
        {"smb://server/share", "notWebAddress"},
        {"https:///path-without-host", "notWebAddress"},
        {"https://bank.example@evil.example/", "notWebAddress"},
        {"https://example.org/a b", "notWebAddress"},
        {"-https://example.org/", "notWebAddress"},
        {"https://example.org/\nhttps://evil.example/", "controlCharacter"},
        {QStringLiteral("https://example.org/%1").arg(QChar(0)), "controlCharacter"},
        {QStringLiteral("https://example.org/%1").arg(QChar(0x7f)), "controlCharacter"},
        {QStringLiteral("https://example.org/%1").arg(QChar(0x85)), "controlCharacter"},
        {QStringLiteral("https://example.org/%1gpj.exe").arg(QChar(0x202e)), "controlCharacter"},
        // A tag character, a format character beyond the first plane.
        {QStringLiteral("https://example.org/a") + QString::fromUcs4(U"\U000E0041"), "controlCharacter"},
        {"https://example.org/" + QString(3 * 1024, QLatin1Char('a')), "tooLong"},
    };
    for (const auto &[text, reason] : cases) {
        SCOPED_TRACE(text.value_or("(none)").toStdString());
        dispatcher.handleEvent(event(InputType::openLink, text));
        EXPECT_EQ(lastReply(), reply("openLink", false, reason));
    }
    EXPECT_THAT(links.opened, IsEmpty());
}

TEST_F(PowerAndLinkTest, TheSizeLimitIsTwoKibibytesOfUtf8)
{
    const QString prefix = QStringLiteral("https://example.org/");
    const QString fits = prefix + QString(2048 - prefix.size(), QLatin1Char('a'));
    // Two bytes each in UTF-8: one character too many for the limit.
    const QString over = prefix + QString((2048 - prefix.size()) / 2 + 1, QChar(0xe9));

    dispatcher.handleEvent(event(InputType::openLink, fits));
    EXPECT_TRUE(lastReply().success);
    dispatcher.handleEvent(event(InputType::openLink, over));
    EXPECT_EQ(lastReply().reason, QStringLiteral("tooLong"));
    EXPECT_EQ(links.opened.size(), 1u);
}

} // namespace
} // namespace quillfern::control
