#include "ProtocolPrinters.h"

#include "protocol/InputEvent.h"
#include "protocol/PeerResponse.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

namespace quillfern::protocol {
namespace {

const QString awkwardText = QString::fromUtf8("\"\\/\n\t é€😀 \u2028") + QChar(0) + QChar(0x1f) + QChar(0x7f);

TEST(RoundTrip, InputEventReadsBackAsWritten)
{
    const InputEvent events[] = {
        {.type = InputType::move, .dx = 6, .dy = -2},
        {.type = InputType::move, .dx = 0.1, .dy = -1.0 / 3.0},
        {.type = InputType::scroll,
         .dx = std::numeric_limits<double>::max(),
         .dy = std::numeric_limits<double>::denorm_min()},
        {.type = InputType::scroll,
         .dx = -std::numeric_limits<double>::max(),
         .dy = std::numeric_limits<double>::min()},
        {.type = InputType::keystroke, .text = awkwardText},
        {.type = InputType::appVersion, .text = ""},
        {.type = InputType::keyCode, .keyCode = std::numeric_limits<std::int64_t>::max()},
        {.type = InputType::keyCode, .keyCode = std::numeric_limits<std::int64_t>::min()},
        {.type = InputType::setVolume, .level = 0.1f},
        {.type = InputType::setBrightness, .level = std::numeric_limits<float>::max()},
        {.type = InputType::setBrightness, .level = -std::numeric_limits<float>::max()},
        {.type = InputType::setBrightness, .level = std::numeric_limits<float>::denorm_min()},
        {.type = InputType::click, .dx = 1e21, .dy = 1e-7, .text = "x", .keyCode = 0, .level = 1.0f / 3.0f},
    };
    for (const InputEvent &event : events) {
        const auto written = writeInputEvent(event);
        ASSERT_TRUE(written) << testing::PrintToString(event);
        EXPECT_EQ(readInputEvent(*written), event) << written->toStdString();
    }
}

TEST(RoundTrip, EveryInputTypeReadsBackAsWritten)
{
    for (std::size_t ordinal = 0; ordinal < inputTypeCount; ++ordinal) {
        const InputEvent event{.type = static_cast<InputType>(ordinal)};
        const auto written = writeInputEvent(event);
        ASSERT_TRUE(written) << "ordinal " << ordinal;
        EXPECT_EQ(readInputEvent(*written), event) << written->toStdString();
    }
}

TEST(RoundTrip, PeerResponseReadsBackAsWritten)
{
    const PeerResponse responses[] = {
        {.action = "mediaState", .success = true, .volumeLevel = 0.5f, .brightnessLevel = 0.75f},
        {.action = "copy", .success = false},
        {.action = awkwardText, .success = true, .storeURL = awkwardText},
        {.action = "", .success = false, .storeURL = ""},
        {.action = "levels",
         .success = true,
         .volumeLevel = 0.1f,
         .brightnessLevel = std::numeric_limits<float>::max()},
        {.action = "levels",
         .success = true,
         .volumeLevel = std::numeric_limits<float>::denorm_min(),
         .brightnessLevel = -1.0f / 3.0f},
    };
    for (const PeerResponse &response : responses) {
        const auto written = writePeerResponse(response);
        ASSERT_TRUE(written) << testing::PrintToString(response);
        EXPECT_EQ(readPeerResponse(*written), response) << written->toStdString();
    }
}

} // namespace
} // namespace quillfern::protocol
