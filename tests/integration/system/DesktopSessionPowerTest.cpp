#include "PrivateBus.h"
#include "StandInLogind.h"

#include "platform/linux/power/DesktopSessionPower.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace quillfern::platform::power {
namespace {

using control::PowerAction;
using control::SessionPower;
using quillfern::testing::PrivateBusTest;
using quillfern::testing::StandInLogind;
using quillfern::testing::waitUntil;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// logind and the session manager answer on one private bus, which the
// desktop reaches as both its system and its session bus.
class DesktopSessionPowerTest : public PrivateBusTest {
protected:
    std::unique_ptr<StandInLogind> serve(StandInLogind::Answers answers, bool sessionManager = true)
    {
        auto logind = std::make_unique<StandInLogind>(std::move(answers));
        EXPECT_TRUE(logind->serveLogind(*standInBus));
        if (sessionManager) {
            EXPECT_TRUE(logind->serveSessionManager(*standInBus));
        }
        return logind;
    }

    std::optional<std::vector<PowerAction>> offered()
    {
        DesktopSessionPower power(*clientBus, *clientBus);
        std::optional<std::vector<PowerAction>> actions;
        power.findOfferedActions([&](std::vector<PowerAction> answer) { actions = std::move(answer); });
        waitUntil([&] { return actions.has_value(); });
        return actions;
    }

    std::optional<SessionPower::Outcome> perform(PowerAction action)
    {
        DesktopSessionPower power(*clientBus, *clientBus);
        std::optional<SessionPower::Outcome> outcome;
        power.perform(action, [&](SessionPower::Outcome answer) { outcome = answer; });
        waitUntil([&] { return outcome.has_value(); });
        return outcome;
    }
};

TEST_F(DesktopSessionPowerTest, OffersWhatLogindAllowsOrWouldAskAPasswordFor)
{
    const auto logind = serve({.canSuspend = "yes", .canReboot = "no", .canPowerOff = "challenge"});

    EXPECT_THAT(offered(), ::testing::Optional(ElementsAre(PowerAction::lockScreen, PowerAction::suspend,
                                                           PowerAction::powerOff, PowerAction::logOut)));
}

TEST_F(DesktopSessionPowerTest, ASessionWithoutLogindOrASessionManagerOffersNothing)
{
    EXPECT_THAT(offered(), ::testing::Optional(IsEmpty()));
}

TEST_F(DesktopSessionPowerTest, WithoutASessionManagerThereIsNoLogOut)
{
    const auto logind = serve({.canSuspend = "na", .canReboot = "na", .canPowerOff = "yes"}, false);

    EXPECT_THAT(offered(), ::testing::Optional(ElementsAre(PowerAction::lockScreen, PowerAction::powerOff)));
}

// The exact calls, and that the desktop calls without waiting on them.
TEST_F(DesktopSessionPowerTest, EachActionMakesItsOwnCallsAndNoOther)
{
    const std::pair<PowerAction, QStringList> cases[] = {
        {PowerAction::lockScreen, {"Lock"}},
        {PowerAction::suspend, {"CanSuspend", "Suspend true"}},
        {PowerAction::restart, {"CanReboot", "Reboot true"}},
        {PowerAction::powerOff, {"CanPowerOff", "PowerOff true"}},
        {PowerAction::logOut, {"Logout 1"}},
    };
    for (const auto &[action, calls] : cases) {
        SCOPED_TRACE(control::powerActionName(action).toStdString());
        const auto logind = serve({});
        DesktopSessionPower power(*clientBus, *clientBus);
        std::optional<SessionPower::Outcome> outcome;

        power.perform(action, [&](SessionPower::Outcome answer) { outcome = answer; });
        EXPECT_THAT(logind->calls(), IsEmpty());

        ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        EXPECT_EQ(outcome, SessionPower::Outcome::accepted);
        EXPECT_EQ(logind->calls(), calls);
        standInBus->unregisterService(QStringLiteral("org.freedesktop.login1"));
        standInBus->unregisterService(QStringLiteral("org.gnome.SessionManager"));
    }
}

TEST_F(DesktopSessionPowerTest, WhatLogindDoesNotOfferIsNeverAskedFor)
{
    const auto logind = serve({.canSuspend = "na", .canReboot = "no"});

    EXPECT_EQ(perform(PowerAction::suspend), SessionPower::Outcome::notOffered);
    EXPECT_EQ(perform(PowerAction::restart), SessionPower::Outcome::notOffered);
    EXPECT_EQ(logind->calls(), QStringList({"CanSuspend", "CanReboot"}));
}

TEST_F(DesktopSessionPowerTest, ARefusalIsReportedAsSuch)
{
    const auto logind = serve({.refused = {"PowerOff", "Lock", "Logout"}});

    EXPECT_EQ(perform(PowerAction::powerOff), SessionPower::Outcome::refused);
    EXPECT_EQ(perform(PowerAction::lockScreen), SessionPower::Outcome::refused);
    EXPECT_EQ(perform(PowerAction::logOut), SessionPower::Outcome::refused);
}

TEST_F(DesktopSessionPowerTest, NothingToAskIsNotOffered)
{
    for (PowerAction action : control::allPowerActions) {
        EXPECT_EQ(perform(action), SessionPower::Outcome::notOffered) << control::powerActionName(action).toStdString();
    }
}

} // namespace
} // namespace quillfern::platform::power
