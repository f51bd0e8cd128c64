#include "version/VersionDocument.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace quillfern::version {

void PrintTo(const VersionDocument &document, std::ostream *out)
{
    const auto field = [out](const char *name, const std::optional<QString> &value) {
        *out << ' ' << name << '=' << (value ? '"' + value->toStdString() + '"' : std::string("absent"));
    };
    *out << '{';
    field("mac_min_version", document.macMinVersion);
    field("mac_store_url", document.macStoreUrl);
    field("ios_min_version", document.iosMinVersion);
    field("ios_store_url", document.iosStoreUrl);
    *out << " }";
}

namespace {

using namespace std::string_literals;

struct ReadCase {
    std::string name;
    std::string body;
    std::optional<VersionDocument> expected; // nullopt: not a document
};

void PrintTo(const ReadCase &row, std::ostream *out)
{
    *out << row.name;
}

const std::optional<VersionDocument> fails = std::nullopt;
const std::string name = R"("name":"projects/p/databases/(default)/documents/app_config/versions")";

std::string document(const std::string &fields)
{
    return "{" + name + R"(,"fields":{)" + fields + R"(},"createTime":"2024-01-01T00:00:00Z"})";
}

const ReadCase readCases[] = {
    {"allFour",
     document(R"("mac_min_version":{"stringValue":"1.2"},"mac_store_url":{"stringValue":"https://example.org/mac"},)"
              R"("ios_min_version":{"stringValue":"3.4.5"},"ios_store_url":{"stringValue":"https://example.org/ios"})"),
     VersionDocument{"1.2", "https://example.org/mac", "3.4.5", "https://example.org/ios"}},
    {"someFieldsAndOthers",
     document(R"("ios_min_version":{"stringValue":"2"},"android_min_version":{"stringValue":"9"})"),
     VersionDocument{std::nullopt, std::nullopt, "2", std::nullopt}},
    {"textAsIs",
     document(R"("mac_min_version":{"stringValue":" 1.0-beta \u00e9\n"},"mac_store_url":{"stringValue":""})"),
     VersionDocument{QString::fromUtf8(" 1.0-beta \u00e9\n"), "", std::nullopt, std::nullopt}},

    // A document without fields has no values.
    {"fieldsLeftOut", "{" + name + "}", VersionDocument{}},
    {"fieldsEmpty", document(""), VersionDocument{}},

    // Only a stringValue counts; any other type reads as absent.
    {"integerValue", document(R"("mac_min_version":{"integerValue":"3"})"), VersionDocument{}},
    {"doubleValue", document(R"("mac_min_version":{"doubleValue":1.2})"), VersionDocument{}},
    {"booleanValue", document(R"("ios_min_version":{"booleanValue":true})"), VersionDocument{}},
    {"nullValue", document(R"("ios_store_url":{"nullValue":null})"), VersionDocument{}},
    {"stringValueNotAString", document(R"("mac_min_version":{"stringValue":12})"), VersionDocument{}},
    {"stringValueNull", document(R"("mac_min_version":{"stringValue":null})"), VersionDocument{}},
    {"untypedString", document(R"("mac_min_version":"1.2")"), VersionDocument{}},
    {"arrayOfString", document(R"("mac_min_version":[{"stringValue":"1.2"}])"), VersionDocument{}},
    {"arrayValue", document(R"("mac_min_version":{"arrayValue":{"values":[{"stringValue":"1.2"}]}})"),
     VersionDocument{}},
    {"wrongTypeBesideGood", document(R"("mac_min_version":{"integerValue":"3"},"ios_min_version":{"stringValue":"4"})"),
     VersionDocument{std::nullopt, std::nullopt, "4", std::nullopt}},

    // Only top-level fields are the document's fields.
    {"nestedMap", document(R"("config":{"mapValue":{"fields":{"mac_min_version":{"stringValue":"9"}}}})"),
     VersionDocument{}},
    {"fieldsOutsideFields", "{" + name + R"(,"mac_min_version":{"stringValue":"9"}})", VersionDocument{}},

    // The last of duplicate keys wins.
    {"duplicateField", document(R"("mac_min_version":{"stringValue":"1"},"mac_min_version":{"stringValue":"2"})"),
     VersionDocument{"2", std::nullopt, std::nullopt, std::nullopt}},
    {"duplicateFieldLastNotString",
     document(R"("mac_min_version":{"stringValue":"1"},"mac_min_version":{"integerValue":"2"})"), VersionDocument{}},
    {"duplicateFields",
     "{" + name
         + R"(,"fields":{"mac_min_version":{"stringValue":"1"}},"fields":{"ios_min_version":{"stringValue":"2"}}})",
     VersionDocument{std::nullopt, std::nullopt, "2", std::nullopt}},

    // Not the document.
    {"notJson", "<html>Service Unavailable</html>", fails},
    {"empty", "", fails},
    {"array", "[" + document("") + "]", fails},
    {"string", R"("versions")", fails},
    {"nameMissing", R"({"fields":{"mac_min_version":{"stringValue":"1"}}})", fails},
    {"nameNotString", R"({"name":1,"fields":{}})", fails},
    {"fieldsNotObject", "{" + name + R"(,"fields":[]})", fails},
    {"fieldsNull", "{" + name + R"(,"fields":null})", fails},
    {"errorBody", R"({"error":{"code":404,"message":"not found","status":"NOT_FOUND"}})", fails},
    {"truncated", document(R"("mac_min_version":{"stringValue":"1.2"})").substr(0, 60), fails},
    {"trailingGarbage", document("") + "x", fails},
    {"nulAfterDocument", document("") + "\0"s, fails},
    {"invalidUtf8", document("\"mac_min_version\":{\"stringValue\":\"\xff\"}"), fails},
    {"deepNesting", "{" + name + R"(,"extra":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
     VersionDocument{}},
};

class ReadVersionDocument : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadVersionDocument, ReadsOnlyTopLevelStringFields)
{
    const ReadCase &row = GetParam();
    EXPECT_EQ(readVersionDocument(QByteArrayView(row.body.data(), static_cast<qsizetype>(row.body.size()))),
              row.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadVersionDocument, testing::ValuesIn(readCases),
                         [](const testing::TestParamInfo<ReadCase> &info) { return info.param.name; });

} // namespace
} // namespace quillfern::version
