#pragma once

#include "ManualClock.h"
#include "RawInputRecorder.h"
#include "RequireFacility.h"
#include "TestDisplay.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11EventServices.h"

#include <gtest/gtest.h>

#include <memory>

namespace quillfern::platform::x11::testing {

// The backend on its own connection to the display under test, and a
// recorder of the raw input it makes.
class BackendFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(testDisplay.unavailableReason().isEmpty(),
                                   testDisplay.unavailableReason().constData());
        connection = std::make_unique<X11Connection>();
        ASSERT_TRUE(connection->isOpen());
        ASSERT_TRUE(connection->canInjectInput());
        recorder = std::make_unique<RawInputRecorder>(testDisplay);
        services = std::make_unique<X11EventServices>(*connection, backendClock());
    }

    std::vector<RawInput> postedInput() { return recorder->inputPostedOn(*connection); }

    // Where the backend takes the time from: the test's own clock, unless
    // what is tested happens in real time.
    virtual const control::Clock &backendClock() { return clock; }

    TestDisplay testDisplay;
    // Stands still unless the test moves it.
    control::testing::ManualClock clock;
    std::unique_ptr<X11Connection> connection;
    std::unique_ptr<RawInputRecorder> recorder;
    std::unique_ptr<X11EventServices> services;
};

} // namespace quillfern::platform::x11::testing
