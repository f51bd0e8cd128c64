#include "ProtocolPrinters.h"

#include "protocol/InputEvent.h"
#include "protocol/PeerResponse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace quillfern::protocol {
namespace {

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

std::optional<QByteArray> refused()
{
    return std::nullopt;
}

struct PeerResponseWriteCase {
    std::string name;
    PeerResponse response;
    std::optional<QByteArray> expected; // nullopt: writing must be refused
};

void PrintTo(const PeerResponseWriteCase &row, std::ostream *out)
{
    *out << row.name;
}

const PeerResponseWriteCase peerResponseWriteCases[] = {
    {"mediaState",
     {.action = "mediaState", .success = true, .volumeLevel = 0.5f, .brightnessLevel = 0.75f},
     R"({"action":"mediaState","success":true,"volumeLevel":0.5,"brightnessLevel":0.75})"},
    {"failedCopy", {.action = "copy", .success = false}, R"({"action":"copy","success":false})"},
    {"allKeysInOrder",
     {.action = "appVersion",
      .success = true,
      .volumeLevel = 1.0f,
      .brightnessLevel = 0.0f,
      .storeURL = "https://example.org/app?id=1&x=/"},
     R"({"action":"appVersion","success":true,"volumeLevel":1,"brightnessLevel":0,"storeURL":"https://example.org/app?id=1&x=/"})"},
    {"onlyBrightness",
     {.action = "brightness", .success = true, .brightnessLevel = 0.25f},
     R"({"action":"brightness","success":true,"brightnessLevel":0.25})"},
    {"onlyStoreURL",
     {.action = "update", .success = false, .storeURL = ""},
     R"({"action":"update","success":false,"storeURL":""})"},
    {"deviceCredential",
     {.action = "deviceCredential", .success = true, .credential = "qf1.0a1b.c_D-9"},
     R"({"action":"deviceCredential","success":true,"credential":"qf1.0a1b.c_D-9"})"},
    {"powerActions",
     {.action = "powerActions", .success = true, .offered = QStringList{"lockScreen", "suspend"}},
     R"({"action":"powerActions","success":true,"offered":["lockScreen","suspend"]})"},
    {"noPowerActions",
     {.action = "powerActions", .success = true, .offered = QStringList{}},
     R"({"action":"powerActions","success":true,"offered":[]})"},
    {"shortcutsWithTiles",
     {.action = "shortcuts",
      .success = true,
      .superKey = "Super",
      .tiles = std::vector<TileEntry>{{1, "Mail \"inbox\""}, {9, "終わり"}}},
     R"({"action":"shortcuts","success":true,"superKey":"Super","tiles":[{"id":1,"name":"Mail \"inbox\""},{"id":9,"name":"終わり"}]})"},
    {"shortcutsWithNoTiles",
     {.action = "shortcuts", .success = true, .superKey = "Super", .tiles = std::vector<TileEntry>{}},
     R"({"action":"shortcuts","success":true,"superKey":"Super","tiles":[]})"},
    {"confirmationAsked",
     {.action = "powerOff", .success = false, .reason = "needsConfirmation", .confirmation = "a_B-9"},
     R"({"action":"powerOff","success":false,"reason":"needsConfirmation","confirmation":"a_B-9"})"},
    {"emptyAction", {}, R"({"action":"","success":false})"},

    // Shortest text that reads back to the same float, not to the same double.
    {"floatTenth",
     {.action = "v", .success = true, .volumeLevel = 0.1f},
     R"({"action":"v","success":true,"volumeLevel":0.1})"},
    {"floatMax",
     {.action = "v", .success = true, .volumeLevel = std::numeric_limits<float>::max()},
     R"({"action":"v","success":true,"volumeLevel":3.4028235e+38})"},
    {"floatSmallestSubnormal",
     {.action = "v", .success = true, .volumeLevel = std::numeric_limits<float>::denorm_min()},
     R"({"action":"v","success":true,"volumeLevel":1e-45})"},
    {"floatNegativeZero",
     {.action = "v", .success = true, .volumeLevel = -0.0f},
     R"({"action":"v","success":true,"volumeLevel":-0})"},

    // JSON has no form for these.
    {"volumeInfinite", {.action = "v", .success = true, .volumeLevel = infinity}, refused()},
    {"volumeNegativeInfinite", {.action = "v", .success = true, .volumeLevel = -infinity}, refused()},
    {"volumeNaN", {.action = "v", .success = true, .volumeLevel = notANumber}, refused()},
    {"brightnessNaN", {.action = "v", .success = true, .volumeLevel = 0.5f, .brightnessLevel = notANumber}, refused()},

    // Escaping: quotes, backslash and control characters; non-ASCII stays UTF-8.
    {"escapedAction",
     {.action = QString::fromUtf8("q\"b\\s/n\nr\rt\tb\bf\f") + QChar(1) + QChar(0x1f) + QChar(0), .success = true},
     R"({"action":"q\"b\\s/n\nr\rt\tb\bf\f\u0001\u001f\u0000","success":true})"},
    {"nonAsciiAction",
     {.action = QString::fromUtf8("é€😀\u2028"), .success = true},
     QByteArray(R"({"action":")") + QString::fromUtf8("é€😀\u2028").toUtf8() + R"(","success":true})"},
    {"escapedStoreURL",
     {.action = "a", .success = true, .storeURL = "x\"}{\\"},
     R"({"action":"a","success":true,"storeURL":"x\"}{\\"})"},
};

class WritePeerResponse : public testing::TestWithParam<PeerResponseWriteCase> {};

TEST_P(WritePeerResponse, WritesCompactOrderedJsonOrRefuses)
{
    EXPECT_EQ(writePeerResponse(GetParam().response), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WritePeerResponse, testing::ValuesIn(peerResponseWriteCases),
                         [](const testing::TestParamInfo<PeerResponseWriteCase> &info) { return info.param.name; });

struct InputEventWriteCase {
    std::string name;
    InputEvent event;
    std::optional<QByteArray> expected;
};

void PrintTo(const InputEventWriteCase &row, std::ostream *out)
{
    *out << row.name;
}

const InputEventWriteCase inputEventWriteCases[] = {
    {"move", {.type = InputType::move, .dx = 6, .dy = -2}, R"({"type":"move","dx":6,"dy":-2})"},
    {"ping", {}, R"({"type":"ping"})"},
    {"allKeysInOrder",
     {.type = InputType::click,
      .dx = 1.5,
      .dy = -0.1,
      .text = "é\"",
      .keyCode = std::numeric_limits<std::int64_t>::min(),
      .level = 0.1f},
     QByteArray(R"({"type":"click","dx":1.5,"dy":-0.1,"char":")") + QString::fromUtf8("é").toUtf8()
         + R"(\"","keyCode":-9223372036854775808,"level":0.1})"},
    {"largeDoubles",
     {.type = InputType::scroll, .dx = 1e21, .dy = 5e-324},
     R"({"type":"scroll","dx":1e+21,"dy":5e-324})"},
    {"dxInfinite", {.type = InputType::move, .dx = std::numeric_limits<double>::infinity(), .dy = 1}, refused()},
    {"dyNaN", {.type = InputType::move, .dx = 1, .dy = std::numeric_limits<double>::quiet_NaN()}, refused()},
    {"levelInfinite", {.type = InputType::setVolume, .level = infinity}, refused()},
    {"positionInfinite",
     {.type = InputType::playerSeek, .player = "org.mpris.MediaPlayer2.mpv", .position = infinity},
     refused()},
    {"typeOutsideEnumeration", {.type = static_cast<InputType>(protocol::inputTypeCount)}, refused()},
};

class WriteInputEvent : public testing::TestWithParam<InputEventWriteCase> {};

TEST_P(WriteInputEvent, WritesCompactOrderedJsonOrRefuses)
{
    EXPECT_EQ(writeInputEvent(GetParam().event), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteInputEvent, testing::ValuesIn(inputEventWriteCases),
                         [](const testing::TestParamInfo<InputEventWriteCase> &info) { return info.param.name; });

} // namespace
} // namespace quillfern::protocol
