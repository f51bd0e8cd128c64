#include "ProtocolPrinters.h"

#include "protocol/PeerResponse.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

namespace quillfern::protocol {
namespace {

using namespace std::string_literals;

// The unnamed namespace keeps this type apart from the ReadCase of the input event tests, which
// has the same name in the same outer namespace but other members.
struct ReadCase {
    std::string name;
    std::string input;
    std::optional<PeerResponse> expected; // nullopt: reading must fail
};

void PrintTo(const ReadCase &row, std::ostream *out)
{
    *out << row.name;
}

const std::optional<PeerResponse> fails = std::nullopt;

const ReadCase readCases[] = {
    {"mediaState", R"({"action":"mediaState","success":true,"volumeLevel":0.5,"brightnessLevel":0.75})",
     PeerResponse{.action = "mediaState", .success = true, .volumeLevel = 0.5f, .brightnessLevel = 0.75f}},
    {"failedCopy", R"({"action":"copy","success":false})", PeerResponse{.action = "copy", .success = false}},
    {"storeURL", R"({"success":true,"storeURL":"https://example.org/a\/b","action":"appVersion"})",
     PeerResponse{.action = "appVersion", .success = true, .storeURL = "https://example.org/a/b"}},
    {"deviceCredential", R"({"action":"deviceCredential","success":true,"credential":"qf1.0a1b.c_D-9"})",
     PeerResponse{.action = "deviceCredential", .success = true, .credential = "qf1.0a1b.c_D-9"}},
    {"powerActions", R"({"action":"powerActions","success":true,"offered":["lockScreen","logOut"]})",
     PeerResponse{.action = "powerActions", .success = true, .offered = QStringList{"lockScreen", "logOut"}}},
    {"refusedWithReason", R"({"action":"openLink","success":false,"reason":"tooLong"})",
     PeerResponse{.action = "openLink", .success = false, .reason = "tooLong"}},
    {"confirmation", R"({"action":"suspend","success":false,"reason":"needsConfirmation","confirmation":"x"})",
     PeerResponse{.action = "suspend", .success = false, .reason = "needsConfirmation", .confirmation = "x"}},
    {"shortcutsWithTiles",
     R"({"action":"shortcuts","success":true,"superKey":"Meta","tiles":[{"id":2,"name":"Mail"}]})",
     PeerResponse{.action = "shortcuts",
                  .success = true,
                  .superKey = "Meta",
                  .tiles = std::vector<TileEntry>{{2, "Mail"}}}},
    {"tilesNotAList", R"({"action":"shortcuts","success":true,"tiles":{"id":2,"name":"Mail"}})", fails},
    {"tileWithoutName", R"({"action":"shortcuts","success":true,"tiles":[{"id":2}]})", fails},
    {"tileIdText", R"({"action":"shortcuts","success":true,"tiles":[{"id":"2","name":"Mail"}]})", fails},
    {"offeredNotAList", R"({"action":"powerActions","success":true,"offered":"lockScreen"})", fails},
    {"offeredNotAllText", R"({"action":"powerActions","success":true,"offered":["lockScreen",1]})", fails},
    {"levelTenthAsFloat", R"({"action":"v","success":true,"volumeLevel":0.1})",
     PeerResponse{.action = "v", .success = true, .volumeLevel = 0.1f}},
    {"nullAsAbsent", R"({"action":"v","success":true,"volumeLevel":null,"brightnessLevel":null,"storeURL":null})",
     PeerResponse{.action = "v", .success = true}},
    {"unknownKeyIgnored", R"({"action":"v","success":true,"extra":[1,{"a":null}]})",
     PeerResponse{.action = "v", .success = true}},
    {"duplicateLastWins", R"({"action":"a","action":"b","success":"no","success":true})",
     PeerResponse{.action = "b", .success = true}},

    {"actionMissing", R"({"success":true})", fails},
    {"actionNull", R"({"action":null,"success":true})", fails},
    {"actionNumber", R"({"action":1,"success":true})", fails},
    {"successMissing", R"({"action":"copy"})", fails},
    {"successNull", R"({"action":"copy","success":null})", fails},
    {"successNumber", R"({"action":"copy","success":1})", fails},
    {"successString", R"({"action":"copy","success":"true"})", fails},
    {"volumeString", R"({"action":"v","success":true,"volumeLevel":"0.5"})", fails},
    {"brightnessBool", R"({"action":"v","success":true,"brightnessLevel":true})", fails},
    {"volumeAboveFloatRange", R"({"action":"v","success":true,"volumeLevel":1e39})", fails},
    {"brightnessOverflow", R"({"action":"v","success":true,"brightnessLevel":1e400})", fails},
    {"storeURLNumber", R"({"action":"v","success":true,"storeURL":5})", fails},
    {"array", R"([{"action":"copy","success":false}])", fails},
    {"trailingGarbage", R"({"action":"copy","success":false},)", fails},
    {"trailingNul", "{\"action\":\"copy\",\"success\":false}\0"s, fails},
    {"empty", "", fails},
};

class ReadPeerResponse : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadPeerResponse, ReadsOrFailsAsExpected)
{
    const ReadCase &row = GetParam();
    // Passing the size keeps the final NUL of trailingNul in the view; a view from the pointer
    // alone would end before it and the row would be read as valid.
    EXPECT_EQ(readPeerResponse(QByteArrayView(row.input.data(), static_cast<qsizetype>(row.input.size()))),
              row.expected);
}

// Row names become test names, so they must be unique and free of spaces and punctuation other
// than underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ReadPeerResponse, testing::ValuesIn(readCases),
                         [](const testing::TestParamInfo<ReadCase> &info) { return info.param.name; });

} // namespace
} // namespace quillfern::protocol
