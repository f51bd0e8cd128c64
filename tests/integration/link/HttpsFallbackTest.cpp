#include "HttpsFallbackClient.h"
#include "LinkTestSupport.h"

#include "protocol/InputEvent.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillfern::peer::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using Reply = ScriptedPrompt::Reply;

QByteArray moves(int count)
{
    QByteArray body;
    for (int i = 0; i < count; ++i)
        body += R"({"type":"move","dx":)" + QByteArray::number(i) + ",\"dy\":0}\n";
    return body;
}

class HttpsFallbackTest : public LinkFixture {
protected:
    std::unique_ptr<EventStreamReader> openStream(const QString &query = QStringLiteral("name=Fallback"))
    {
        return std::make_unique<EventStreamReader>(server->port(), query);
    }

    // An admitted stream whose link event has come.
    std::unique_ptr<EventStreamReader> joinedStream(const QString &query = QStringLiteral("name=Fallback"))
    {
        auto stream = openStream(query);
        EXPECT_TRUE(stream->waitForEvents(1));
        EXPECT_TRUE(waitUntil([&] { return states.size() == 2; }));
        return stream;
    }

    QStringList post(const QByteArray &token, const std::vector<QByteArray> &bodies, const QStringList &fields = {})
    {
        return BatchPoster(server->port(), token, bodies, fields).answers();
    }

    int probe(const QByteArray &attempt) { return fetchStatus(server->port(), "/attempt?id=" + attempt); }
};

// Joining, and what the desktop says.

TEST_F(HttpsFallbackTest, AdmittedStreamGetsItsTokenAndItsBatchesArriveInOrder)
{
    REQUIRE_CURL();
    startLink();

    const auto stream = joinedStream(QStringLiteral("name=Anna%27s%20phone"));

    EXPECT_EQ(stream->status(), 200);
    ASSERT_THAT(stream->events(), SizeIs(1));
    EXPECT_EQ(stream->events()[0].name, QStringLiteral("link"));
    const QByteArray token = stream->token();
    EXPECT_EQ(token.size(), 43);
    ASSERT_THAT(prompt.asked, SizeIs(1));
    EXPECT_EQ(prompt.asked[0].displayName, QStringLiteral("Anna's phone"));
    EXPECT_THAT(statesOf(prompt.asked[0].id), ElementsAre(SessionState::connecting, SessionState::connected));

    // Two batches on one connection; empty and undecodable lines are
    // dropped as undecodable WebSocket messages are.
    const QStringList answers = post(token, {"{\"type\":\"move\",\"dx\":6,\"dy\":-2}\n\n{\"type\":\"click\"}\n",
                                             "not json\n{\"type\":\"fly\"}\n{\"type\":\"keystroke\",\"char\":\"é\"}"});

    EXPECT_THAT(answers, ElementsAre("204 1", "204 0"));
    EXPECT_THAT(asJson(events), ElementsAre(R"({"type":"move","dx":6,"dy":-2})", R"({"type":"click"})",
                                            R"({"type":"keystroke","char":"é"})"));
}

TEST_F(HttpsFallbackTest, RepliesArriveAsEventsOfTheirOwn)
{
    REQUIRE_CURL();
    startLink();
    const auto stream = joinedStream();

    server->send(R"({"action":"mediaState","success":true})");
    server->send("two\nlines");

    ASSERT_TRUE(stream->waitForEvents(3));
    EXPECT_THAT(stream->events(), ElementsAre(StreamEvent{"link", stream->events()[0].data},
                                              StreamEvent{{}, R"({"action":"mediaState","success":true})"},
                                              StreamEvent{{}, "two\nlines"}));
}

TEST_F(HttpsFallbackTest, DeclinedStreamIsRefusedWith403)
{
    REQUIRE_CURL();
    startLink();
    prompt.reply = Reply::decline;

    EventStreamReader stream(server->port(), QStringLiteral("name=Intruder"));

    EXPECT_TRUE(stream.waitForEnd());
    EXPECT_EQ(stream.status(), 403);
    EXPECT_THAT(stream.events(), IsEmpty());
    EXPECT_THAT(prompt.asked, SizeIs(1));
    EXPECT_THAT(states, IsEmpty());
}

TEST_F(HttpsFallbackTest, PairedStreamGetsItsCredentialFirstAndIsToldOnceItIsForgotten)
{
    REQUIRE_CURL();
    startLink();
    prompt.reply = Reply::decline;
    pairingCode.show();
    const auto paired = joinedStream("name=Sofa&pair=" + pairingCode.secret());
    ASSERT_TRUE(paired->waitForEvents(2));
    const StreamEvent credentialEvent = paired->events()[1];
    const QJsonObject reply = QJsonDocument::fromJson(credentialEvent.data.toUtf8()).object();
    ASSERT_EQ(reply.value("action").toString(), QStringLiteral("deviceCredential"));
    const QString credential = reply.value("credential").toString();
    paired->kill();
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    trustedPhones->forget(states.front().first.trustedPhoneId);
    states.clear();

    EventStreamReader forgotten(server->port(), "name=Sofa&credential=" + credential);

    EXPECT_TRUE(forgotten.waitForEnd());
    EXPECT_EQ(forgotten.status(), 200);
    EXPECT_THAT(forgotten.events(), ElementsAre(StreamEvent{"close", R"({"code":4403,"reason":"no longer trusted"})"}));
    EXPECT_THAT(prompt.asked, IsEmpty());
    EXPECT_THAT(states, IsEmpty());
}

// Every way a link ends.

struct DesktopClose {
    const char *name;
    LinkCloseReason reason;
    const char *closeData;
};

class HttpsFallbackCloseTest : public HttpsFallbackTest, public ::testing::WithParamInterface<DesktopClose> {};

TEST_P(HttpsFallbackCloseTest, ThePhoneIsToldWhyAndItsTokenNoLongerServes)
{
    REQUIRE_CURL();
    startLink();
    const auto stream = joinedStream();
    const QByteArray token = stream->token();

    server->closeLink(prompt.asked.at(0).id, GetParam().reason);

    EXPECT_TRUE(stream->waitForEnd());
    EXPECT_EQ(stream->events().back(), (StreamEvent{"close", GetParam().closeData}));
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    EXPECT_EQ(states.back().second, SessionState::notConnected);
    EXPECT_THAT(post(token, {R"({"type":"click"})"}), ElementsAre("403 1"));
    EXPECT_THAT(events, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Reasons, HttpsFallbackCloseTest,
                         ::testing::Values(DesktopClose{"AtTheDesktop", LinkCloseReason::disconnectedAtDesktop,
                                                        R"({"code":1000,"reason":"disconnected at the desktop"})"},
                                           DesktopClose{"InputBacklog", LinkCloseReason::inputBacklog,
                                                        R"({"code":1008,"reason":"too much input waiting"})"},
                                           DesktopClose{"Forgotten", LinkCloseReason::forgotten,
                                                        R"({"code":4403,"reason":"no longer trusted"})"}),
                         [](const auto &info) { return info.param.name; });

TEST_F(HttpsFallbackTest, PhoneThatDropsItsStreamEndsInNotConnectedOnce)
{
    REQUIRE_CURL();
    startLink();
    const auto stream = joinedStream();

    stream->kill();

    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    EXPECT_EQ(states.back().second, SessionState::notConnected);
    QCoreApplication::processEvents();
    EXPECT_THAT(states, SizeIs(3));
}

TEST_F(HttpsFallbackTest, PhoneThatStopsPostingIsClosedAndOneThatKeepsPostingIsNot)
{
    REQUIRE_CURL();
    LinkLimits limits = shortLimits();
    limits.pingInterval = 100ms;
    limits.silenceTimeout = 2s;
    startLink(limits);
    const auto posting = joinedStream();
    const QByteArray token = posting->token();
    states.clear();

    // Empty batches, one for every ping the stream brings, for well over
    // the silence timeout; the silent phone joins meanwhile.
    std::unique_ptr<EventStreamReader> silent;
    for (int ping = 1; ping <= 40; ++ping) {
        ASSERT_TRUE(waitUntil([&] { return posting->pings() >= ping; }));
        EXPECT_THAT(post(token, {""}), ElementsAre("204 1"));
        if (ping == 1)
            silent = openStream(QStringLiteral("name=Silent"));
    }

    EXPECT_TRUE(silent->waitForEnd());
    EXPECT_THAT(silent->events(), SizeIs(1));
    ASSERT_THAT(states, SizeIs(3));
    EXPECT_EQ(states.back().second, SessionState::notConnected);
    EXPECT_EQ(posting->status(), 200);
    EXPECT_THAT(post(token, {""}), ElementsAre("204 1"));
}

TEST_F(HttpsFallbackTest, PhoneThatStopsReadingItsStreamIsCutOffBeforeRepliesPileUp)
{
    REQUIRE_CURL();
    LinkLimits limits = shortLimits();
    // Only the unread replies may end this link, and only as they are sent.
    limits.silenceTimeout = 60s;
    limits.pingInterval = 60s;
    limits.maxUnsentBytes = 64 * 1024;
    startLink(limits);
    const auto stream = joinedStream();

    stream->freeze();
    // Far more than the kernel buffers of both ends hold.
    const QByteArray reply = R"({"action":"mediaState","success":true,"padding":")" + QByteArray(1000, 'x') + R"("})";
    for (int sent = 0; sent < 60000 && states.size() == 2; ++sent) {
        server->send(reply);
        if (sent % 200 == 0)
            waitUntil([] { return false; }, 1ms);
    }

    EXPECT_TRUE(waitUntil([&] { return states.size() == 3; }, 10s));
    EXPECT_EQ(states.back().second, SessionState::notConnected);
}

// What is refused.

TEST_F(HttpsFallbackTest, BatchesWithoutTheTokenOfALiveLinkAreRefusedUnread)
{
    REQUIRE_CURL();
    startLink();
    const auto stream = joinedStream();
    const QByteArray token = stream->token();
    QByteArray otherToken = token;
    otherToken[0] = otherToken[0] == 'A' ? 'B' : 'A';

    struct Case {
        const char *what;
        QByteArray token;
        QStringList fields;
    };
    const Case cases[] = {
        {"no token", {}, {}},
        {"a token of no link", otherToken, {}},
        {"a prefix of the token", token.first(42), {}},
        {"the token from another site's page", token, {"Origin: https://evil.example"}},
    };
    for (const Case &c : cases)
        EXPECT_THAT(post(c.token, {R"({"type":"click"})"}, c.fields), ElementsAre("403 1")) << c.what;

    EXPECT_THAT(events, IsEmpty());
    EXPECT_THAT(states, SizeIs(2));
}

TEST_F(HttpsFallbackTest, BatchOverTheLimitsIsRefusedWith413AndClosesTheLinkWith1009)
{
    REQUIRE_CURL();
    const LinkLimits limits = shortLimits();
    struct Case {
        const char *what;
        QByteArray body;
    };
    const Case cases[] = {
        {"a line over the message limit", R"({"type":"click"})"
                                          "\n" + QByteArray(limits.maxMessageBytes + 1, ' ')
                                              + "\n"
                                                R"({"type":"click"})"},
        {"a body over the batch limit", QByteArray(limits.maxBatchBytes + 1, '\n')},
    };
    startLink(limits);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        states.clear();
        const auto stream = joinedStream();

        // Told to go on only if the server takes the body at all.
        EXPECT_THAT(post(stream->token(), {c.body}, {"Expect: 100-continue"}), ElementsAre("413 1"));

        EXPECT_TRUE(stream->waitForEnd());
        EXPECT_EQ(stream->events().back(), (StreamEvent{"close", R"({"code":1009,"reason":"message too big"})"}));
        ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
        EXPECT_THAT(events, IsEmpty());
    }
}

TEST_F(HttpsFallbackTest, BatchIsAnsweredOnlyOnceEveryEventOfItIsHandedOn)
{
    REQUIRE_CURL();
    LinkLimits limits = shortLimits();
    limits.maxEventsInFlight = 4;
    startLink(limits);
    const auto stream = joinedStream();

    BatchPoster batch(server->port(), stream->token(), {moves(40)});

    // The GUI thread handles nothing meanwhile, so the link hands on four
    // events, holds the other 36 back, and the answer with them.
    EXPECT_FALSE(batch.exitsWithoutEventLoop(1500ms));

    EXPECT_THAT(batch.answers(), ElementsAre("204 1"));
    ASSERT_THAT(events, SizeIs(40));
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(events[i].dx, i);
}

TEST_F(HttpsFallbackTest, ASecondBatchWhileOneIsUnderwayIsRefused)
{
    REQUIRE_CURL();
    LinkLimits limits = shortLimits();
    limits.maxEventsInFlight = 1;
    startLink(limits);
    const auto stream = joinedStream();
    BatchPoster first(server->port(), stream->token(), {moves(3)});
    EXPECT_FALSE(first.exitsWithoutEventLoop(1000ms));

    BatchPoster second(server->port(), stream->token(), {moves(1)});
    EXPECT_TRUE(second.exitsWithoutEventLoop(20000ms));

    EXPECT_THAT(second.answers(), ElementsAre("429 1"));
    EXPECT_THAT(first.answers(), ElementsAre("204 1"));
    EXPECT_THAT(events, SizeIs(3));
}

// The probe that tells a held upgrade from one that never reached the desktop.

TEST_F(HttpsFallbackTest, AttemptIsFoundWhileItsInvitationWaitsAndWhileItsLinkLasts)
{
    REQUIRE_CURL();
    startLink();
    prompt.reply = Reply::never;
    const QByteArray attempt = "AbCdEfGhIjKlMnOpQrSt-_";
    EXPECT_EQ(probe(attempt), 404);

    const auto stream = openStream("name=Patient&attempt=" + attempt);
    ASSERT_TRUE(waitUntil([&] { return prompt.asked.size() == 1; }));
    EXPECT_EQ(probe(attempt), 204);
    EXPECT_EQ(probe("AbCdEfGhIjKlMnOpQrSt-X"), 404);
    EXPECT_EQ(probe(attempt + "%2B"), 404);

    prompt.answer(prompt.asked[0].id, PromptAnswer::allowOnce);
    ASSERT_TRUE(stream->waitForEvents(1));
    EXPECT_EQ(probe(attempt), 204);

    server->closeLink(prompt.asked[0].id, LinkCloseReason::disconnectedAtDesktop);
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    EXPECT_EQ(probe(attempt), 404);

    // A declined attempt is not found once it has been answered.
    const auto declined = openStream("name=Declined&attempt=" + attempt);
    ASSERT_TRUE(waitUntil([&] { return prompt.asked.size() == 2; }));
    EXPECT_EQ(probe(attempt), 204);
    prompt.answer(prompt.asked[1].id, PromptAnswer::decline);
    EXPECT_TRUE(declined->waitForEnd());
    EXPECT_EQ(declined->status(), 403);
    EXPECT_EQ(probe(attempt), 404);
}

} // namespace
} // namespace quillfern::peer::testing
