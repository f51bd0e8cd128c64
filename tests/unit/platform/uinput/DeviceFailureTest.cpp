#include "RecordingDevices.h"

#include "control/VirtualKey.h"
#include "platform/linux/uinput/UInputDevice.h"
#include "platform/linux/uinput/UInputEventServices.h"
#include "platform/linux/xkb/CompiledKeymap.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

namespace quillfern::platform::uinput::testing {
namespace {

using control::KeyboardEvent;
namespace EventFlags = control::EventFlags;
namespace VirtualKey = control::VirtualKey;

class DeviceFailureTest : public ::testing::Test {
protected:
    // A refused key press cuts the tap short, so the release is not posted after a failure.
    bool tapA()
    {
        return services.post(KeyboardEvent{VirtualKey::ansiA, true, 0})
               && services.post(KeyboardEvent{VirtualKey::ansiA, false, 0});
    }

    RecordingDevices devices;
    const xkb::CompiledKeymap keymap{xkb::XkbRuleNames{{}, {}, QStringLiteral("us"), {}, {}}};
    const control::SteadyClock clock{};
    UInputEventServices services{devices.opener(), keymap, clock};
};

TEST_F(DeviceFailureTest, AGoneDeviceIsMadeAnewOnceAndTheInputGoesThere)
{
    ASSERT_TRUE(tapA());
    devices.breakNewest(RecordingDevices::Breakage::gone);
    // The press meets the dead device, a second one is opened and the same press is written there.
    // Device 1 therefore ends up with the whole tap, and device 0 keeps just the one from before.
    ASSERT_TRUE(tapA());
    EXPECT_TRUE(services.canInjectInput());
    EXPECT_TRUE(services.failureReason().isEmpty());
    EXPECT_EQ(devices.openings, 2);
    EXPECT_EQ(devices.takeRecords(0), keyTap(KEY_A));
    EXPECT_EQ(devices.takeRecords(1), keyTap(KEY_A));
}

// The old device let go of the switcher's Alt when it went: the next key
// that asks for Alt holds it itself, and there is no Alt left to release.
TEST_F(DeviceFailureTest, KeysHeldOnAGoneDeviceAreNoLongerCountedAsHeld)
{
    ASSERT_TRUE(services.post(KeyboardEvent{VirtualKey::option, true, EventFlags::alternate}));
    devices.breakNewest(RecordingDevices::Breakage::gone);
    // The first Tab press is the write that finds the device gone. It was formed while Alt counted
    // as held, so it arrives as a bare Tab. The second brings its own Alt: Alt down, Tab down, Alt
    // up, Tab up.
    for (int press = 0; press < 2; ++press) {
        ASSERT_TRUE(services.post(KeyboardEvent{VirtualKey::tab, true, EventFlags::alternate}));
        ASSERT_TRUE(services.post(KeyboardEvent{VirtualKey::tab, false, EventFlags::alternate}));
    }
    // Would add a stray Alt release at the end if the old hold were still counted.
    services.releaseAll();
    EXPECT_EQ(devices.takeRecords(), joined({keyTap(KEY_TAB), keyFrame(KEY_LEFTALT, true), keyFrame(KEY_TAB, true),
                                             keyFrame(KEY_LEFTALT, false), keyFrame(KEY_TAB, false)}));
}

struct FailureCase {
    const char *name;
    RecordingDevices::Breakage breakage;
    // What happens when the backend asks for a new device.
    enum class Reopening : std::uint8_t { refused, brokenAgain } reopening;
    // Calls to the opener, including the first one and any that is refused.
    int openings;
    const char *reason;
};

void PrintTo(const FailureCase &value, std::ostream *out)
{
    *out << value.name;
}

// Adds the parameter through WithParamInterface, because TestWithParam would bring in a second
// Test base beside the fixture's.
class WriteFailureTest : public DeviceFailureTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WriteFailureTest, StopsInjectionAndSaysWhy)
{
    const FailureCase &failure = GetParam();
    ASSERT_TRUE(tapA());
    devices.breakNewest(failure.breakage);
    // The refusal lasts for later openings, whereas openBroken spoils just the next one and resets
    // itself.
    if (failure.reopening == FailureCase::Reopening::refused) {
        devices.refusal = QStringLiteral("permission denied");
    } else {
        devices.openBroken = true;
    }

    EXPECT_FALSE(tapA());
    EXPECT_FALSE(services.canInjectInput());
    EXPECT_EQ(services.failureReason().toStdString(), failure.reason);
    EXPECT_EQ(devices.openings, failure.openings);

    EXPECT_FALSE(tapA()) << "posting goes on after the device failed";
    EXPECT_EQ(devices.openings, failure.openings) << "the device was made again after the backend gave up";
}

// The first two cases open twice, once at the start and once after the loss. The third stays at
// one: a refused write does not lead to a new device, so openBroken is left unused there.
INSTANTIATE_TEST_SUITE_P(
    Failures, WriteFailureTest,
    ::testing::Values(FailureCase{"goneAndCannotBeMadeAgain", RecordingDevices::Breakage::gone,
                                  FailureCase::Reopening::refused, 2,
                                  "the virtual input device went away and could not be made again: permission denied"},
                      FailureCase{"goneAgainRightAfterBeingMadeAgain", RecordingDevices::Breakage::gone,
                                  FailureCase::Reopening::brokenAgain, 2,
                                  "the virtual input device stopped taking input: Bad file descriptor"},
                      FailureCase{"refusingInputIsNotCuredByANewDevice", RecordingDevices::Breakage::refusing,
                                  FailureCase::Reopening::brokenAgain, 1,
                                  "the virtual input device stopped taking input: No space left on device"}),
    [](const auto &info) { return std::string(info.param.name); });

// ---- Opening the device ----

struct OpeningCase {
    const char *name;
    const char *path;
    const char *reason;
};

void PrintTo(const OpeningCase &value, std::ostream *out)
{
    *out << value.name;
}

class DeviceOpeningTest : public ::testing::TestWithParam<OpeningCase> {};

TEST_P(DeviceOpeningTest, ABackendWithoutADeviceCannotInjectAndSaysWhy)
{
    const QString path = QString::fromLatin1(GetParam().path);
    const xkb::CompiledKeymap keymap(xkb::XkbRuleNames{});
    const control::SteadyClock clock{};
    UInputEventServices services([path] { return UInputDevice::create(path); }, keymap, clock);
    EXPECT_FALSE(services.canInjectInput());
    EXPECT_EQ(services.failureReason().toStdString(), GetParam().reason);
    EXPECT_FALSE(services.post(KeyboardEvent{VirtualKey::ansiA, true, 0}));
}

// The first path fails at the open itself. The second can be opened but turns down the uinput
// ioctl, so the reason comes from the step after.
INSTANTIATE_TEST_SUITE_P(
    Paths, DeviceOpeningTest,
    ::testing::Values(OpeningCase{"missing", "/nonexistent/uinput",
                                  "cannot open /nonexistent/uinput: No such file or directory"},
                      OpeningCase{"notUInput", "/dev/null",
                                  "/dev/null does not take event types (not a uinput device?): Inappropriate ioctl "
                                  "for device"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace quillfern::platform::uinput::testing
