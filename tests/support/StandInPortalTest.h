#pragma once

#include "PrivateBus.h"
#include "StandInRemoteDesktopPortal.h"

#include <optional>

namespace quillfern::testing {

// A private bus with the stand-in portal serving on it, at version 2. A test
// that builds a client of the portal resets it before calling TearDown here,
// so that the client goes while the portal still answers.
class StandInPortalTest : public PrivateBusTest {
protected:
    void SetUp() override
    {
        PrivateBusTest::SetUp();
        if (HasFatalFailure() || IsSkipped()) {
            return;
        }
        portal.emplace(*standInBus, 2);
        ASSERT_TRUE(portal->isServing());
    }

    void TearDown() override
    {
        portal.reset();
        PrivateBusTest::TearDown();
    }

    std::optional<StandInRemoteDesktopPortal> portal;
};

} // namespace quillfern::testing
