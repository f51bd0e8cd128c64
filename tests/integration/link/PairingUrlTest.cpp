/*
 * Checks parsePairingUrl() with two tables: good addresses must give the host, port and secret,
 * and faulty ones no result but an error that mentions the part at fault.
 */
#include "PairingUrl.h"

#include <gtest/gtest.h>

namespace quillfern::remote {
namespace {

TEST(PairingUrl, TheCodesAddressGivesHostPortAndSecret)
{
    // The host comes back without its IPv6 brackets, and space around the address is ignored. The
    // slash before the fragment may be missing, other keys in it are skipped, and of two `pair`
    // entries the first wins.
    const struct {
        const char *url;
        const char *host;
        quint16 port;
        const char *secret;
    } cases[] = {
        {"https://192.168.1.20:47913/#pair=AbC_-x09", "192.168.1.20", 47913, "AbC_-x09"},
        {"https://[fe80::1]:4000/#pair=s3cret", "fe80::1", 4000, "s3cret"},
        {"https://desk.local:4000#pair=first&pair=second", "desk.local", 4000, "first"},
        {"https://desk.local:4000/#lang=en&pair=abc", "desk.local", 4000, "abc"},
        {"  https://desk.local:4000/#pair=abc\n", "desk.local", 4000, "abc"},
    };
    for (const auto &c : cases) {
        QString error;
        const auto parsed = parsePairingUrl(QString::fromUtf8(c.url), &error);
        // Ends the test here on failure, because the checks below read the parsed result.
        ASSERT_TRUE(parsed) << c.url << ": " << error.toStdString();
        EXPECT_EQ(parsed->host, QString::fromUtf8(c.host)) << c.url;
        EXPECT_EQ(parsed->port, c.port) << c.url;
        EXPECT_EQ(parsed->secret, QString::fromUtf8(c.secret)) << c.url;
    }
}

TEST(PairingUrl, MistakesSayWhatIsMissing)
{
    // `mentions` is a word looked for in the error, not the whole text. The empty address lacks
    // everything, yet the missing https is what gets reported.
    const struct {
        const char *url;
        const char *mentions;
    } cases[] = {
        {"http://desk.local:4000/#pair=abc", "https"},
        {"desk.local:4000/#pair=abc", "https"},
        {"", "https"},
        {"https://:4000/#pair=abc", "host"},
        {"https://desk.local/#pair=abc", "port"},
        {"https://desk.local:4000/", "secret"},
        {"https://desk.local:4000/#pair=", "secret"},
        // In the query the secret would travel in the request line, which is
        // not where the code puts it.
        {"https://desk.local:4000/?pair=abc", "secret"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(parsePairingUrl(QString::fromUtf8(c.url), &error)) << c.url;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.mentions))) << c.url << ": " << error.toStdString();
    }
}

} // namespace
} // namespace quillfern::remote
