#include "EventArguments.h"
#include "RemoteOptions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillfern::remote {
namespace {

using ::testing::ElementsAre;

// Splits at spaces with no quoting, so a single argument cannot contain a space. An empty line
// gives an empty list.
QStringList words(const char *line)
{
    return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST(EventArguments, WordsBecomeTheMessagesAPhoneSends)
{
    const struct {
        const char *words;
        QList<QByteArray> messages;
    } cases[] = {
        {"move 6 -2", {R"({"type":"move","dx":6,"dy":-2})"}},
        {"scroll 0.5 -3 scrollend", {R"({"type":"scroll","dx":0.5,"dy":-3})", R"({"type":"scrollEnd"})"}},
        {"click rightclick doubleclick",
         {R"({"type":"click"})", R"({"type":"rightClick"})", R"({"type":"doubleClick"})"}},
        {"dragstart move 1 1 dragend",
         {R"({"type":"dragStart"})", R"({"type":"move","dx":1,"dy":1})", R"({"type":"dragEnd"})"}},
        {"type hello", {R"({"type":"keystroke","char":"hello"})"}},
        {"key 36", {R"({"type":"keyCode","keyCode":36})"}},
        {"media playPause", {R"({"type":"playPause"})"}},
        {"open https://example.org/a?b=c", {R"({"type":"openLink","char":"https://example.org/a?b=c"})"}},
        {"power lock suspend",
         {R"({"type":"requestPowerActions"})", R"({"type":"lockScreen"})", R"({"type":"suspend"})"}},
        {"playing", {R"({"type":"requestNowPlaying"})"}},
        {"requestMediaState cmdTab", {R"({"type":"requestMediaState"})", R"({"type":"cmdTab"})"}},
        {R"({"type":"ping"} click)", {R"({"type":"ping"})", R"({"type":"click"})"}},
        {"", {}},
    };
    for (const auto &c : cases) {
        QString error;
        const auto messages = messagesFromArguments(words(c.words), &error);
        ASSERT_TRUE(messages) << c.words << ": " << error.toStdString();
        EXPECT_EQ(*messages, c.messages) << c.words;
    }
}

TEST(EventArguments, MistakesNameTheWordThatIsWrong)
{
    const struct {
        const char *words;
        const char *mentions;
    } cases[] = {
        {"move 6", "DX and DY"},  {"move six 2", "'six'"},      {"scroll 1 nan", "'nan'"},  {"type", "text"},
        {"key enter", "'enter'"}, {"media louder", "'louder'"}, {"media click", "'click'"}, {"jump", "'jump'"},
        {"Click", "'Click'"},     {"open", "web address"},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(messagesFromArguments(words(c.words), &error)) << c.words;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.mentions))) << c.words << ": " << error.toStdString();
    }
}

TEST(CommandLine, EventsFollowTheOptionsEvenWhenTheyLookLikeOptions)
{
    // Reading of options ends at move, the first word that belongs to none. Otherwise -2 would be
    // taken for an unknown option.
    const auto parsed = parseCommandLine(words("quillfern-remote --host ::1 --port 4000 --wait-replies 1 move 6 -2"),
                                         QStringLiteral("laptop"));

    ASSERT_TRUE(parsed.options) << parsed.message.toStdString();
    EXPECT_EQ(parsed.options->host, QStringLiteral("::1"));
    EXPECT_EQ(parsed.options->port, 4000);
    EXPECT_EQ(parsed.options->name, QStringLiteral("laptop"));
    EXPECT_EQ(parsed.options->waitReplies, 1);
    EXPECT_THAT(parsed.options->eventWords, ElementsAre("move", "6", "-2"));
    EXPECT_FALSE(parsed.options->browses());
}

TEST(CommandLine, WithoutAHostTheFirstWordNamesADesktop)
{
    const auto parsed = parseCommandLine(words("quillfern-remote Office click"), QStringLiteral("laptop"));

    ASSERT_TRUE(parsed.options) << parsed.message.toStdString();
    EXPECT_TRUE(parsed.options->browses());
    EXPECT_EQ(parsed.options->instanceName, QStringLiteral("Office"));
    EXPECT_THAT(parsed.options->eventWords, ElementsAre("click"));
}

// A macro, not a constant, so that it can be joined to neighbouring string literals. It mixes
// lowercase and uppercase digits on purpose for the test of --forget.
#define FINGERPRINT "0123456789abcdef0123456789abcdef0123456789abcdef0123456789ABCDEF"

TEST(CommandLine, PairingTakesTheDesktopFromTheCodeAndTheFirstWordIsAnEvent)
{
    // Host and port come from the URL and the secret from its fragment, after "pair=". The
    // brackets around the IPv6 address belong to URL syntax and must not end up in the host.
    const auto parsed = parseCommandLine(words("quillfern-remote --pair https://[fd00::7]:4000/#pair=Zm9v_-bar click"),
                                         QStringLiteral("laptop"));

    ASSERT_TRUE(parsed.options) << parsed.message.toStdString();
    EXPECT_EQ(parsed.options->host, QStringLiteral("fd00::7"));
    EXPECT_EQ(parsed.options->port, 4000);
    EXPECT_EQ(parsed.options->pairingSecret, QStringLiteral("Zm9v_-bar"));
    EXPECT_THAT(parsed.options->eventWords, ElementsAre("click"));
    EXPECT_FALSE(parsed.options->browses());
}

TEST(CommandLine, ForgetNeedsNoDesktop)
{
    const auto parsed = parseCommandLine(words("quillfern-remote --forget " FINGERPRINT), QStringLiteral("laptop"));

    ASSERT_TRUE(parsed.options) << parsed.message.toStdString();
    // Comes back in uppercase whatever the case on the line, the one form in which the credential
    // file holds fingerprints.
    EXPECT_EQ(parsed.options->forgetDesktop, QByteArray("0123456789ABCDEF").repeated(4));
}

TEST(CommandLine, BadValuesAreMistakes)
{
    // Besides malformed values, such as ports outside 1 to 65535, this covers combinations that
    // contradict each other: a pairing code already fixes host and port, and --forget goes with
    // neither a host nor events.
    for (const char *line :
         {"quillfern-remote", "quillfern-remote --host h --port 0", "quillfern-remote --host h --port 70000",
          "quillfern-remote --host h --pin abc", "quillfern-remote --host h --timeout 0",
          "quillfern-remote --host h --wait-replies -1", "quillfern-remote --host h --bogus",
          "quillfern-remote --pair https://h:1/", "quillfern-remote --pair https://h:1/#pair=s --host h",
          "quillfern-remote --pair https://h:1/#pair=s --port 2", "quillfern-remote --pair https://h:1/#pair=s --list",
          "quillfern-remote --forget abc", "quillfern-remote --host h --forget " FINGERPRINT,
          "quillfern-remote --forget " FINGERPRINT " click"}) {
        const auto parsed = parseCommandLine(words(line), QStringLiteral("laptop"));
        EXPECT_FALSE(parsed.options) << line;
        EXPECT_FALSE(parsed.message.isEmpty()) << line;
    }
}

TEST(CommandLine, PinIsReadInEitherForm)
{
    // 31 times "ab:" and a last "ab" make 32 bytes, 95 characters with the colons.
    const QString colons = QStringLiteral("ab:").repeated(31) + QStringLiteral("ab");
    const QByteArray expected = QByteArray("AB").repeated(32);

    EXPECT_EQ(normalizedPin(colons), expected);
    EXPECT_EQ(normalizedPin(QString(colons).remove(QLatin1Char(':'))), expected);
    // Dropping the last three characters, ":ab", leaves 31 bytes, one too few.
    EXPECT_FALSE(normalizedPin(colons.chopped(3)));
    EXPECT_FALSE(normalizedPin(QString(colons).replace(QLatin1Char('a'), QLatin1Char('g'))));
}

} // namespace
} // namespace quillfern::remote
