#include "version/CloudConfiguration.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

namespace quillfern::version {
namespace {

struct ConfigurationCase {
    std::string name;
    std::string json;
    // Absent: not a configuration.
    std::optional<QString> projectId;
    QString apiKey;
    QString endpoint;
};

void PrintTo(const ConfigurationCase &row, std::ostream *out)
{
    *out << row.name;
}

const QString googleEndpoint = QStringLiteral("https://firestore.googleapis.com");

const ConfigurationCase configurationCases[] = {
    {"complete", R"({"projectId":"quillfern-prod","apiKey":"AIza-key","endpoint":"https://example.org:8443/base"})",
     "quillfern-prod", "AIza-key", "https://example.org:8443/base"},
    {"defaultEndpoint", R"({"projectId":"p","apiKey":"k"})", "p", "k", googleEndpoint},
    {"plainHttpEndpoint", R"({"projectId":"p","apiKey":"k","endpoint":"http://127.0.0.1:9"})", "p", "k",
     "http://127.0.0.1:9"},
    {"nothingConfigured", R"({"projectId":"","apiKey":"","endpoint":"https://firestore.googleapis.com"})", "", "",
     googleEndpoint},
    {"emptyObject", "{}", "", "", googleEndpoint},
    {"nullsAreAbsent", R"({"projectId":null,"apiKey":null,"endpoint":null})", "", "", googleEndpoint},
    {"otherKeysIgnored", R"({"projectId":"p","storageBucket":"b"})", "p", "", googleEndpoint},

    {"notJson", "projectId=p", std::nullopt, "", ""},
    {"array", R"([{"projectId":"p"}])", std::nullopt, "", ""},
    {"projectIdNotString", R"({"projectId":7})", std::nullopt, "", ""},
    {"apiKeyNotString", R"({"projectId":"p","apiKey":["k"]})", std::nullopt, "", ""},
    {"endpointNotString", R"({"projectId":"p","endpoint":1})", std::nullopt, "", ""},
    {"endpointNotWeb", R"({"projectId":"p","endpoint":"file:///tmp/versions"})", std::nullopt, "", ""},
    {"endpointWithoutHost", R"({"projectId":"p","endpoint":"https:/firestore"})", std::nullopt, "", ""},
    {"endpointInvalid", R"({"projectId":"p","endpoint":"https://exa mple.org"})", std::nullopt, "", ""},
};

class ReadCloudConfiguration : public testing::TestWithParam<ConfigurationCase> {};

TEST_P(ReadCloudConfiguration, ReadsProjectKeyAndEndpoint)
{
    const ConfigurationCase &row = GetParam();
    const auto configuration =
        readCloudConfiguration(QByteArrayView(row.json.data(), static_cast<qsizetype>(row.json.size())));
    ASSERT_EQ(configuration.has_value(), row.projectId.has_value());
    if (!configuration) {
        return;
    }
    EXPECT_EQ(configuration->projectId, *row.projectId);
    EXPECT_EQ(configuration->isConfigured(), !row.projectId->isEmpty());
    EXPECT_EQ(configuration->apiKey, row.apiKey);
    EXPECT_EQ(configuration->endpoint, QUrl(row.endpoint));
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadCloudConfiguration, testing::ValuesIn(configurationCases),
                         [](const testing::TestParamInfo<ConfigurationCase> &info) { return info.param.name; });

TEST(LoadCloudConfiguration, BundledConfigurationNamesNoProject)
{
    const CloudConfiguration configuration = loadCloudConfiguration();

    EXPECT_FALSE(configuration.isConfigured());
    EXPECT_EQ(configuration.endpoint, QUrl(googleEndpoint));
}

TEST(LoadCloudConfiguration, ReadsTheGivenFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("configuration.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"projectId":"quillfern-test","apiKey":"k"})");
    file.close();

    const CloudConfiguration configuration = loadCloudConfiguration(file.fileName());

    EXPECT_EQ(configuration.projectId, QStringLiteral("quillfern-test"));
    EXPECT_EQ(configuration.apiKey, QStringLiteral("k"));
}

TEST(LoadCloudConfiguration, UnreadableOrBrokenFileNamesNoProject)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile broken(folder.filePath(QStringLiteral("broken.json")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(R"({"projectId":"quillfern-test","apiKey":)");
    broken.close();

    EXPECT_FALSE(loadCloudConfiguration(folder.filePath(QStringLiteral("missing.json"))).isConfigured());
    EXPECT_FALSE(loadCloudConfiguration(broken.fileName()).isConfigured());
}

} // namespace
} // namespace quillfern::version
