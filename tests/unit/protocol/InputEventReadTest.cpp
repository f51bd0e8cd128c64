#include "ProtocolPrinters.h"

#include "protocol/InputEvent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillfern::protocol {
namespace {

using namespace std::string_literals;

// One message and the result it must give. Rows are written as plain aggregates in the order name,
// input, expected, so a change to the order of these members means a change to the whole table.
struct ReadCase {
    // Ends up in the name of the generated test, so it must be unique in the table and hold only
    // ASCII letters, digits and underscores, as GoogleTest demands of parameter names.
    std::string name;
    // The exact bytes to read. Rows with a NUL write their literal with the s suffix, which keeps
    // its full length; a plain literal would be converted from const char* and stop at the first
    // NUL, so "\0" would turn into a second empty message.
    std::string input;
    std::optional<InputEvent> expected; // nullopt: reading must fail
};

// GoogleTest finds this overload through the namespace of ReadCase and uses it to print the
// parameter. Only the name is written, because some inputs run to thousands of brackets or hold
// bytes that are not text.
void PrintTo(const ReadCase &row, std::ostream *out)
{
    *out << row.name;
}

// Gives refused rows a readable last column. It stands above the table because objects in one
// source file are initialised from top to bottom, and the rows copy it.
const std::optional<InputEvent> fails = std::nullopt;

// Builds depth opening characters followed by as many closing ones, or by none if close is 0. For
// example, nested('[', ']', 3) gives [[[]]] and nested('[', 0, 3) gives [[[. The depth must not be
// negative, since it is converted to an unsigned count.
std::string nested(char open, char close, int depth)
{
    // The parentheses pick the constructor that takes a count and a character; with braces, the
    // two values would be taken as a list of characters.
    return std::string(static_cast<std::size_t>(depth), open)
           + std::string(close == 0 ? 0 : static_cast<std::size_t>(depth), close);
}

const ReadCase readCases[] = {
    // Messages as the phone sends them.
    {"move", R"({"type":"move","dx":6,"dy":-2})", InputEvent{.type = InputType::move, .dx = 6, .dy = -2}},
    {"moveFractional", R"({"type":"move","dx":1.5,"dy":-0.25})",
     InputEvent{.type = InputType::move, .dx = 1.5, .dy = -0.25}},
    {"keystroke", R"({"type":"keystroke","char":"a"})", InputEvent{.type = InputType::keystroke, .text = "a"}},
    {"keystrokeNonAscii", R"({"type":"keystroke","char":"é😀\u00e9\ud83d\ude00\"\\\n"})",
     InputEvent{.type = InputType::keystroke, .text = QString::fromUtf8("é😀é😀\"\\\n")}},
    {"keystrokeEscapedNul", R"({"type":"keystroke","char":"a\u0000b"})",
     InputEvent{.type = InputType::keystroke, .text = QString("a") + QChar(0) + "b"}},
    {"appVersion", R"({"type":"appVersion","char":"2.4.1"})",
     InputEvent{.type = InputType::appVersion, .text = "2.4.1"}},
    {"keyCode", R"({"type":"keyCode","keyCode":36})", InputEvent{.type = InputType::keyCode, .keyCode = 36}},
    {"setVolume", R"({"type":"setVolume","level":0.5})", InputEvent{.type = InputType::setVolume, .level = 0.5f}},
    {"playerSeek", R"({"type":"playerSeek","player":"org.mpris.MediaPlayer2.mpv","position":42.5})",
     InputEvent{.type = InputType::playerSeek, .player = "org.mpris.MediaPlayer2.mpv", .position = 42.5}},
    {"ping", R"({"type":"ping"})", InputEvent{.type = InputType::ping}},
    {"pressTile", R"({"type":"pressTile","tile":3})", InputEvent{.type = InputType::pressTile, .tile = 3}},
    {"pressTileNegative", R"({"type":"pressTile","tile":-7})", InputEvent{.type = InputType::pressTile, .tile = -7}},
    {"tileString", R"({"type":"pressTile","tile":"3"})", fails},
    {"tileFraction", R"({"type":"pressTile","tile":3.5})", fails},
    {"tileBeyondInt64", R"({"type":"pressTile","tile":1e30})", fails},
    {"tileObject", R"({"type":"pressTile","tile":{"id":3}})", fails},
    {"lastTypeName", R"({"type":"requestArtwork"})", InputEvent{.type = InputType::requestArtwork}},
    {"surroundingWhitespace", " \r\n\t{ \"type\" : \"ping\" }\n ", InputEvent{.type = InputType::ping}},
    {"keysUnusedByTypeAreKept", R"({"type":"click","dx":1,"dy":2,"char":"x","keyCode":3,"level":0.25})",
     InputEvent{.type = InputType::click, .dx = 1, .dy = 2, .text = "x", .keyCode = 3, .level = 0.25f}},
    {"keyOrderIrrelevant", R"({"level":1,"dy":2,"type":"setBrightness"})",
     InputEvent{.type = InputType::setBrightness, .dy = 2, .level = 1.0f}},

    // null reads as absent.
    {"nullDx", R"({"type":"move","dx":null,"dy":4})", InputEvent{.type = InputType::move, .dy = 4}},
    {"nullEverywhere", R"({"type":"keystroke","dx":null,"dy":null,"char":null,"keyCode":null,"level":null})",
     InputEvent{.type = InputType::keystroke}},

    // Unknown keys are ignored whatever they hold; key names are case-sensitive.
    {"unknownKey", R"({"type":"ping","extra":1})", InputEvent{.type = InputType::ping}},
    {"unknownKeyNested", R"({"type":"ping","extra":{"a":[1,{"b":null}],"dx":"x"}})",
     InputEvent{.type = InputType::ping}},
    {"keyNamesCaseSensitive", R"({"type":"ping","DX":"x","Type":"move","Char":5})",
     InputEvent{.type = InputType::ping}},

    // Duplicate keys: the last one wins, earlier ones are not checked.
    {"duplicateTypeLastWins", R"({"type":"click","type":"move"})", InputEvent{.type = InputType::move}},
    {"duplicateBadThenGood", R"({"type":"move","dx":"bad","dx":3})", InputEvent{.type = InputType::move, .dx = 3}},
    {"duplicateGoodThenBad", R"({"type":"move","dx":3,"dx":"bad"})", fails},
    {"duplicateValueThenNull", R"({"type":"move","dx":3,"dx":null})", InputEvent{.type = InputType::move}},

    // type: required, one of the names, exact match.
    {"typeWrongCase", R"({"type":"Move"})", fails},
    {"typeTrailingSpace", R"({"type":"move "})", fails},
    {"typeEmpty", R"({"type":""})", fails},
    {"typeUnknown", R"({"type":"teleport"})", fails},
    {"typeMissing", R"({"dx":1,"dy":1})", fails},
    {"typeNull", R"({"type":null})", fails},
    {"typeNumber", R"({"type":0})", fails},
    {"typeBool", R"({"type":true})", fails},
    {"typeArray", R"({"type":["move"]})", fails},
    {"typeObject", R"({"type":{"name":"move"}})", fails},
    {"emptyObject", "{}", fails},

    // Every present key is type-checked even where the type ignores it.
    {"dxString", R"({"type":"click","dx":"a"})", fails},
    {"dxNumericString", R"({"type":"move","dx":"1"})", fails},
    {"dxBool", R"({"type":"move","dx":true})", fails},
    {"dxObject", R"({"type":"move","dx":{}})", fails},
    {"dyArray", R"({"type":"move","dx":1,"dy":[1]})", fails},
    {"dyBool", R"({"type":"move","dy":false})", fails},
    {"charNumber", R"({"type":"keystroke","char":5})", fails},
    {"charArray", R"({"type":"keystroke","char":["a"]})", fails},
    {"charBool", R"({"type":"ping","char":true})", fails},
    {"keyCodeString", R"({"type":"keyCode","keyCode":"36"})", fails},
    {"keyCodeBool", R"({"type":"keyCode","keyCode":true})", fails},
    {"keyCodeArray", R"({"type":"ping","keyCode":[36]})", fails},
    {"levelString", R"({"type":"setVolume","level":"0.5"})", fails},
    {"levelObject", R"({"type":"ping","level":{}})", fails},
    {"playerNumber", R"({"type":"playerPause","player":5})", fails},
    {"positionString", R"({"type":"playerSeek","player":"p","position":"12"})", fails},
    {"badValueAfterGoodOnes", R"({"type":"move","dx":1,"dy":2,"char":"a","keyCode":3,"level":"x"})", fails},

    // keyCode: a whole number that fits a signed 64-bit integer.
    {"keyCodeWholeFraction", R"({"type":"keyCode","keyCode":36.0})",
     InputEvent{.type = InputType::keyCode, .keyCode = 36}},
    {"keyCodeExponent", R"({"type":"keyCode","keyCode":1e3})", InputEvent{.type = InputType::keyCode, .keyCode = 1000}},
    {"keyCodeNegative", R"({"type":"keyCode","keyCode":-7})", InputEvent{.type = InputType::keyCode, .keyCode = -7}},
    {"keyCodeNegativeZero", R"({"type":"keyCode","keyCode":-0.0})",
     InputEvent{.type = InputType::keyCode, .keyCode = 0}},
    {"keyCodeFraction", R"({"type":"keyCode","keyCode":36.5})", fails},
    {"keyCodeTinyFraction", R"({"type":"keyCode","keyCode":1e-300})", fails},
    {"keyCodeMax", R"({"type":"keyCode","keyCode":9223372036854775807})",
     InputEvent{.type = InputType::keyCode, .keyCode = std::numeric_limits<std::int64_t>::max()}},
    {"keyCodeMaxPlusOne", R"({"type":"keyCode","keyCode":9223372036854775808})", fails},
    {"keyCodeMin", R"({"type":"keyCode","keyCode":-9223372036854775808})",
     InputEvent{.type = InputType::keyCode, .keyCode = std::numeric_limits<std::int64_t>::min()}},
    {"keyCodeMinMinusOne", R"({"type":"keyCode","keyCode":-9223372036854775809})", fails},
    {"keyCodeUnsignedMax", R"({"type":"keyCode","keyCode":18446744073709551615})", fails},
    {"keyCodeBeyondUnsigned", R"({"type":"keyCode","keyCode":18446744073709551616})", fails},
    {"keyCodeLargestDoubleBelowLimit", R"({"type":"keyCode","keyCode":9.2233720368547748e18})",
     InputEvent{.type = InputType::keyCode, .keyCode = 9223372036854774784}},
    {"keyCodeDoubleAtLimit", R"({"type":"keyCode","keyCode":9.223372036854775808e18})", fails},
    {"keyCodeHuge", R"({"type":"keyCode","keyCode":1e300})", fails},
    {"keyCodeHugeNegative", R"({"type":"keyCode","keyCode":-1e300})", fails},

    // level: any number, held as a float; magnitudes that round to an infinite float fail.
    {"levelTenth", R"({"type":"setVolume","level":0.1})", InputEvent{.type = InputType::setVolume, .level = 0.1f}},
    {"levelInteger", R"({"type":"setVolume","level":1})", InputEvent{.type = InputType::setVolume, .level = 1.0f}},
    {"levelNegative", R"({"type":"setVolume","level":-0.75})",
     InputEvent{.type = InputType::setVolume, .level = -0.75f}},
    {"levelLargeFinite", R"({"type":"setVolume","level":3.4e38})",
     InputEvent{.type = InputType::setVolume, .level = 3.4e38f}},
    {"levelFloatMax", R"({"type":"setVolume","level":3.4028235e38})",
     InputEvent{.type = InputType::setVolume, .level = std::numeric_limits<float>::max()}},
    {"levelJustAboveFloatMax", R"({"type":"setVolume","level":3.4028236e38})", fails},
    {"levelAboveFloatRange", R"({"type":"setVolume","level":3.5e38})", fails},
    {"levelFarAboveFloatRange", R"({"type":"setVolume","level":1e39})", fails},
    {"levelNegativeAboveFloatRange", R"({"type":"setVolume","level":-1e39})", fails},
    {"levelUnderflowsToZero", R"({"type":"setVolume","level":1e-50})",
     InputEvent{.type = InputType::setVolume, .level = 0.0f}},

    // dx, dy: any number a double holds.
    {"dxLargeInteger", R"({"type":"move","dx":18446744073709551615,"dy":-9223372036854775809})",
     InputEvent{.type = InputType::move, .dx = 18446744073709551615.0, .dy = -9223372036854775809.0}},
    {"dxLargeDouble", R"({"type":"move","dx":1.7976931348623157e308,"dy":-1e308})",
     InputEvent{.type = InputType::move, .dx = std::numeric_limits<double>::max(), .dy = -1e308}},
    {"dxOverflow", R"({"type":"move","dx":1e400})", fails},
    {"dyNegativeOverflow", R"({"type":"move","dx":1,"dy":-1e400})", fails},
    {"dxThousandDigits", R"({"type":"move","dx":)" + std::string(1000, '9') + "}", fails},
    {"dxLeadingZero", R"({"type":"move","dx":01})", fails},
    {"dxLeadingPlus", R"({"type":"move","dx":+1})", fails},
    {"dxNaN", R"({"type":"move","dx":NaN})", fails},
    {"dxInfinity", R"({"type":"move","dx":Infinity})", fails},
    {"dxHex", R"({"type":"move","dx":0x10})", fails},

    // Exactly one JSON object.
    {"empty", "", fails},
    {"whitespaceOnly", " \n ", fails},
    {"array", R"([{"type":"ping"}])", fails},
    {"emptyArray", "[]", fails},
    {"bareString", R"("ping")", fails},
    {"bareNumber", "42", fails},
    {"bareNull", "null", fails},
    {"bareTrue", "true", fails},
    {"twoObjects", R"({"type":"ping"}{"type":"ping"})", fails},
    {"trailingGarbage", R"({"type":"ping"} x)", fails},
    {"trailingComma", R"({"type":"ping",})", fails},
    {"trailingComment", R"({"type":"ping"} // hi)", fails},
    {"blockComment", R"({/* hi */"type":"ping"})", fails},
    {"truncated", R"({"type":"ping")", fails},
    {"singleQuotes", R"({'type':'ping'})", fails},
    {"unquotedKey", R"({type:"ping"})", fails},
    {"rawControlCharInString", "{\"type\":\"keystroke\",\"char\":\"a\tb\"}", fails},

    // Bytes that are not text.
    {"trailingNul", "{\"type\":\"ping\"}\0"s, fails},
    {"nulThenGarbage", "{\"type\":\"ping\"}\0garbage"s, fails},
    {"nulOnly", "\0"s, fails},
    {"nulInsideString", "{\"type\":\"pi\0ng\"}"s, fails},
    {"invalidUtf8", "{\"type\":\"keystroke\",\"char\":\"\xff\"}", fails},
    {"overlongUtf8", "{\"type\":\"keystroke\",\"char\":\"\xc0\xaf\"}", fails},
    {"truncatedUtf8", "{\"type\":\"keystroke\",\"char\":\"\xe2\x82\"}", fails},
    {"loneSurrogateEscape", R"({"type":"keystroke","char":"\ud800"})", fails},
    {"badEscape", R"({"type":"keystroke","char":"\x41"})", fails},

    // Deep nesting must fail or be skipped, never overflow the stack.
    {"deepArrays", nested('[', 0, 10000), fails},
    {"deepObjects", nested('{', 0, 10000), fails},
    {"deepBalancedArrays", nested('[', ']', 10000), fails},
    {"deepValueUnderUnknownKey", R"({"type":"ping","extra":)" + nested('[', ']', 10000) + "}",
     InputEvent{.type = InputType::ping}},
    {"deepUnclosedUnderUnknownKey", R"({"type":"ping","extra":)" + nested('[', 0, 10000) + "}", fails},
    {"deepObjectsUnderUnknownKey",
     R"({"type":"ping","extra":)" +
         [] {
             // Objects need a key at each level, so nested() cannot build this value: {{}} is not
             // JSON. The row expects a ping, so the skipped value has to be well formed all the
             // way down.
             std::string value;
             // Two rounds would give {"a":{"a": and the return below would complete it to
             // {"a":{"a":1}}.
             for (int i = 0; i < 10000; ++i)
                 value += R"({"a":)";
             // The 1 is the innermost value, without which the last key would have none. The
             // number of closing braces must equal the number of rounds in the loop, or the
             // message is malformed and the row fails.
             return value + "1" + std::string(10000, '}');
         }()
         + "}",
     InputEvent{.type = InputType::ping}},
};

// Needs no members, as a row carries everything a run uses. GoogleTest takes the suite name from
// this class, so the first row runs as Cases/ReadInputEvent.ReadsOrFailsAsExpected/move.
class ReadInputEvent : public testing::TestWithParam<ReadCase> {};

// Covers success and failure with one comparison: two empty optionals are equal, and an empty one
// never equals one that holds an event. A refused message that is read after all therefore fails
// here, as does a good one that is refused.
TEST_P(ReadInputEvent, ReadsOrFailsAsExpected)
{
    // The parameter outlives the test body, so a reference is enough and the long inputs are not
    // copied.
    const ReadCase &row = GetParam();
    // The size is passed explicitly because a view made from the pointer alone would end at the
    // first NUL, and the row trailingNul would then look like a valid ping. The cast is there
    // because Qt sizes are signed and std::string sizes are not.
    EXPECT_EQ(readInputEvent(QByteArrayView(row.input.data(), static_cast<qsizetype>(row.input.size()))), row.expected);
}

// The lambda replaces GoogleTest's default numbering with the row's name, so a failure or a test
// filter points at the row itself, even after others are inserted before it.
INSTANTIATE_TEST_SUITE_P(Cases, ReadInputEvent, testing::ValuesIn(readCases),
                         [](const testing::TestParamInfo<ReadCase> &info) { return info.param.name; });

// Checks that a message broken off at any point is refused, rather than read as far as it goes. A
// cut can fall inside a key, a number, an escape, a literal such as null or a nested value.
TEST(ReadInputEventPrefixes, EveryProperPrefixOfAMessageFails)
{
    // The closing brace must stay the last character: with whitespace after it, the longest prefix
    // would still be a complete object and would rightly be read. The unescaped é takes two bytes
    // in UTF-8, so one of the cuts splits a character.
    const std::string message =
        R"({"type":"click","dx":1.5e2,"dy":-2,"char":"é\u00e9\n","keyCode":-36,"level":0.25,"extra":[null,true,{}]})";
    // The whole message has to be readable first. Otherwise a mistake in it would make the
    // prefixes fail for the wrong reason, and the loop would prove nothing.
    ASSERT_TRUE(readInputEvent(QByteArrayView(message.data(), static_cast<qsizetype>(message.size()))));
    // Starts at 0, the empty message, and stops one byte short of the full length, where only the
    // closing brace is missing.
    for (std::size_t length = 0; length < message.size(); ++length) {
        // A buffer of exactly the prefix's size, so that a sanitizer build
        // catches any read past its end.
        const std::vector<char> prefix(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(length));
        // At length 0 the vector is empty and data() may be null, so this also covers an empty
        // view without a buffer. EXPECT lets the loop go on, so one run reports each length that
        // fails.
        EXPECT_EQ(readInputEvent(QByteArrayView(prefix.data(), static_cast<qsizetype>(prefix.size()))), std::nullopt)
            << "prefix of length " << length;
    }
}

} // namespace
} // namespace quillfern::protocol
