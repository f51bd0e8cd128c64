/*
 * Pins the exact bytes of the event stream a link runs over: the response head, single events, the
 * first event with the link's token and the last with its close code. The token generator is
 * tested here too, for length, alphabet and repeats.
 */
#include "peer/link/EventStreamFormat.h"
#include "peer/link/LinkToken.h"

#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>

namespace quillfern::peer {
namespace {

TEST(EventStreamFormat, EveryLineOfDataStaysInsideItsEvent)
{
    struct Case {
        const char *what;
        QByteArray name;
        QByteArray data;
        QByteArray event;
    };
    // LF, CR and CRLF each end a line in this format, so data is split at all three, CRLF counting
    // once, and each piece gets its own "data: ". Without the prefix, an empty line inside the
    // data would end the event, and the "event: close" after it would be read as a field.
    const Case cases[] = {
        {"a reply", {}, R"({"action":"mediaState"})", "data: {\"action\":\"mediaState\"}\n\n"},
        {"named", "link", "{}", "event: link\ndata: {}\n\n"},
        {"empty data", {}, {}, "data: \n\n"},
        {"LF", {}, "a\nb", "data: a\ndata: b\n\n"},
        {"CRLF", {}, "a\r\nb", "data: a\ndata: b\n\n"},
        {"lone CR", {}, "a\rb", "data: a\ndata: b\n\n"},
        {"an empty line would end the event", {}, "a\n\nevent: close", "data: a\ndata: \ndata: event: close\n\n"},
        {"trailing LF", {}, "a\n", "data: a\ndata: \n\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eventStreamEvent(c.name, c.data), c.event) << c.what;
}

TEST(EventStreamFormat, TheLinkStartsWithItsTokenAndEndsWithTheCloseCode)
{
    EXPECT_EQ(linkEvent("abc-_"), "event: link\ndata: {\"token\":\"abc-_\"}\n\n");
    EXPECT_EQ(closeEvent({4403, QStringLiteral("no longer trusted")}),
              "event: close\ndata: {\"code\":4403,\"reason\":\"no longer trusted\"}\n\n");
    // JSON escapes the line break, so the reason stays on one data line.
    EXPECT_EQ(closeEvent({1000, QStringLiteral("a \"quoted\"\nreason")}),
              "event: close\ndata: {\"code\":1000,\"reason\":\"a \\\"quoted\\\"\\nreason\"}\n\n");
}

TEST(EventStreamFormat, TheStreamHeadHasNoLengthAndIsNeverCached)
{
    const QByteArray head = eventStreamHead();

    EXPECT_TRUE(head.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(head.endsWith("\r\n\r\n"));
    EXPECT_TRUE(head.contains("\r\nContent-Type: text/event-stream\r\n"));
    EXPECT_TRUE(head.contains("\r\nCache-Control: no-store\r\n"));
    EXPECT_TRUE(head.contains("\r\nX-Content-Type-Options: nosniff\r\n"));
    EXPECT_FALSE(head.contains("Content-Length"));
}

TEST(LinkToken, IsFortyThreeCharactersOfBase64UrlAndNeverRepeats)
{
    QSet<QByteArray> seen;
    for (int i = 0; i < 1000; ++i) {
        const QByteArray token = newLinkToken();
        // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters, without padding.
        ASSERT_EQ(token.size(), 43) << token.toStdString();
        EXPECT_TRUE(std::all_of(token.begin(), token.end(), [](char c) {
            return std::isalnum(c) || c == '-' || c == '_';
        })) << token.toStdString();
        // The strict option matters: by default Qt skips characters outside the alphabet, which
        // would hide a bad one.
        const auto decoded = QByteArray::fromBase64Encoding(token, QByteArray::Base64UrlEncoding
                                                                       | QByteArray::AbortOnBase64DecodingErrors);
        EXPECT_EQ(decoded.decoded.size(), 32);
        seen.insert(token);
    }
    EXPECT_EQ(seen.size(), 1000);
}

} // namespace
} // namespace quillfern::peer
