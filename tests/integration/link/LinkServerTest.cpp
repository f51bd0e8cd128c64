#include "LinkTestSupport.h"

#include "protocol/InputEvent.h"

#include <QTcpServer>
#include <QThread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillfern::peer::testing {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using Reply = ScriptedPrompt::Reply;

// For lines whose start matters but whose tail, such as an error text, is left open. With the
// empty description gMock words a failure from the matcher's name and its parameter.
MATCHER_P(BeginsWith, prefix, "")
{
    return arg.startsWith(QString::fromUtf8(prefix));
}

// Puts its own --send before each message, so {"a", "b"} becomes --send a --send b. The messages
// are read as UTF-8, which the "é" of the keystroke test needs.
QStringList sendArguments(std::initializer_list<const char *> messages)
{
    QStringList arguments;
    for (const char *message : messages)
        arguments << QStringLiteral("--send") << QString::fromUtf8(message);
    return arguments;
}

class LinkServerTest : public LinkFixture {};

// Invitations: every way the user's answer, or its absence, ends one.

TEST_F(LinkServerTest, AcceptedPhoneConnectsAndItsEventsArriveInOrder)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();

    const QStringList output =
        runClient(wsClientScript(), QStringList{"--name", "Anna's phone"}
                                        + sendArguments({R"({"type":"move","dx":6,"dy":-2})", R"({"type":"click"})",
                                                         R"({"type":"keystroke","char":"é"})"}));

    EXPECT_THAT(output, ElementsAre("open", "closed 1000"));
    ASSERT_THAT(prompt.asked, SizeIs(1));
    EXPECT_EQ(prompt.asked[0].displayName, QStringLiteral("Anna's phone"));
    EXPECT_EQ(prompt.asked[0].address, QStringLiteral("127.0.0.1"));
    // The client's exit does not mean that the final notConnected has been recorded, so wait for
    // it before comparing the sequence.
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    EXPECT_THAT(statesOf(prompt.asked[0].id),
                ElementsAre(SessionState::connecting, SessionState::connected, SessionState::notConnected));
    // The received events are encoded again and compared as text, so this pins the values, the
    // order and the absence of extra events in one go.
    EXPECT_THAT(asJson(events), ElementsAre(R"({"type":"move","dx":6,"dy":-2})", R"({"type":"click"})",
                                            R"({"type":"keystroke","char":"é"})"));
    // An invitation that got its answer must not be withdrawn as well.
    EXPECT_THAT(prompt.withdrawn, IsEmpty());
}

TEST_F(LinkServerTest, DeclinedPhoneIsRefusedWith403)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    prompt.reply = Reply::decline;

    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Intruder", "--send", R"({"type":"click"})"}),
                ElementsAre("status 403"));
    EXPECT_THAT(prompt.asked, SizeIs(1));
    // A refused phone never becomes a session, so not even connecting may be reported.
    EXPECT_THAT(states, IsEmpty());
    EXPECT_THAT(events, IsEmpty());
}

TEST_F(LinkServerTest, UnansweredInvitationIsWithdrawnAndRefusedWith408)
{
    REQUIRE_PYTHON_CLIENT();
    LinkLimits limits = shortLimits();
    // Replaces the 10 s of shortLimits so that the unanswered invitation runs out quickly.
    limits.invitationTimeout = 300ms;
    startLink(limits);
    prompt.reply = Reply::never;

    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Patient"}), ElementsAre("status 408"));
    ASSERT_THAT(prompt.asked, SizeIs(1));
    // The prompt is taken back by the same id it was asked with, and once only.
    EXPECT_THAT(prompt.withdrawn, ElementsAre(prompt.asked[0].id));
    EXPECT_THAT(states, IsEmpty());
}

TEST_F(LinkServerTest, PhoneThatLeavesWhileWaitingHasItsPromptWithdrawn)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    prompt.reply = Reply::never;

    // The phone leaves after half a second, well inside the 10 s that shortLimits gives an
    // invitation, so its leaving and not the timeout should end the wait.
    EXPECT_THAT(runClient(rawClientScript(), {"--leave-after", "0.5"}), ElementsAre("left"));

    // The client has already exited here, but the server still has to notice the closed
    // connection.
    ASSERT_TRUE(waitUntil([&] { return !prompt.withdrawn.empty(); }));
    ASSERT_THAT(prompt.asked, SizeIs(1));
    EXPECT_THAT(prompt.withdrawn, ElementsAre(prompt.asked[0].id));
}

TEST_F(LinkServerTest, AnswerAfterTheInvitationEndedChangesNothing)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    prompt.reply = Reply::never;
    EXPECT_THAT(runClient(rawClientScript(), {"--leave-after", "0.5"}), ElementsAre("left"));
    ASSERT_TRUE(waitUntil([&] { return !prompt.withdrawn.empty(); }));

    // The desktop's prompt may still call back after it was told to go away.
    prompt.reply = Reply::accept;
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Next"}), ElementsAre("open", "closed 1000"));
    // All three states are those of "Next"; the phone that left before it was answered must have
    // none, which the next check confirms by its id.
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    EXPECT_THAT(statesOf(prompt.asked[0].id), IsEmpty());
}

TEST_F(LinkServerTest, AlwaysAllowingAPhoneWhoseWaitEndedMeanwhileTrustsNobody)
{
    REQUIRE_PYTHON_CLIENT();
    LinkLimits limits = shortLimits();
    limits.invitationTimeout = 300ms;
    startLink(limits);
    prompt.reply = Reply::never;
    auto late = launchClient(wsClientScript(), {"--name", "Late"});
    ASSERT_TRUE(waitUntil([&] { return prompt.asked.size() == 1; }));

    // The link gives up on the wait while the user's answer is on its way:
    // this thread hears of the end only after it has answered.
    EXPECT_THAT(late->finishHoldingEvents(), ElementsAre("status 408"));
    prompt.answer(prompt.asked[0].id, PromptAnswer::allowAlways);
    QCoreApplication::processEvents();

    EXPECT_THAT(trustedPhones->property("phones").toList(), IsEmpty());
    EXPECT_THAT(states, IsEmpty());
}

// shortLimits sets no number of waiting invitations, so the four used here has to agree with what
// the server applies by default.
TEST_F(LinkServerTest, FifthWaitingInvitationIsRefusedWith503)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    prompt.reply = Reply::never;
    // One address may have only one invitation waiting, so each comes from
    // an address of its own.
    std::vector<std::unique_ptr<ClientProcess>> waiting;
    // The addresses end in i + 1, so "Waiting 0" comes from the one ending in 1 and "Waiting 3"
    // from the one ending in 4.
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(launchClient(wsClientScript(), {"--name", QStringLiteral("Waiting %1").arg(i), "--source",
                                                          QStringLiteral("127.0.0.%1").arg(i + 1)}));
    }
    // All four must be waiting before the fifth connects; otherwise the fifth could take one of
    // their places.
    ASSERT_TRUE(waitUntil([&] { return prompt.asked.size() == 4; }));

    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Fifth", "--source", "127.0.0.5"}), ElementsAre("status 503"));
    // The fifth was turned away without the user being asked.
    EXPECT_THAT(prompt.asked, SizeIs(4));

    // A place is free again once one of the four is answered.
    prompt.answer(prompt.asked[0].id, PromptAnswer::allowOnce);
    // The four processes start side by side, so the first to be asked about need not be the first
    // launched. The digit that ends its name is its index in `waiting`: "Waiting 2" gives 2. This
    // works for single digits only.
    const int answered = prompt.asked[0].displayName.back().digitValue();
    EXPECT_TRUE(waiting[answered]->waitForLine("open"));
    prompt.reply = Reply::decline;
    // A 403 instead of a 503 proves that the sixth phone got as far as the prompt, which declined
    // it.
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Sixth", "--source", "127.0.0.6"}), ElementsAre("status 403"));
}

TEST_F(LinkServerTest, EventsSentBeforeTheAnswerAreRefusedUndecoded)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    prompt.reply = Reply::never;

    EXPECT_THAT(runClient(rawClientScript(), {"--early-events", "3"}), ElementsAre("response 400", "closed"));

    EXPECT_THAT(events, IsEmpty());
    EXPECT_THAT(states, IsEmpty());
    // Whether the prompt was shown depends on how the bytes were split on
    // the way; if it was, it was taken back.
    EXPECT_EQ(prompt.asked.size(), prompt.withdrawn.size());
}

// Sessions: messages both ways, and every way one ends.

TEST_F(LinkServerTest, OneSendReachesEveryConnectedPhone)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    auto first = launchClient(wsClientScript(), {"--name", "First", "--replies", "1"});
    // The second phone uses another address so that the two invitations cannot collide, as one
    // address may have only one waiting.
    auto second = launchClient(wsClientScript(), {"--name", "Second", "--replies", "1", "--source", "127.0.0.2"});
    ASSERT_TRUE(first->waitForLine("open"));
    ASSERT_TRUE(second->waitForLine("open"));
    // Two phones with two states each, connecting and connected. "open" is only the client's view;
    // the server's side must have both sessions before the single send.
    ASSERT_TRUE(waitUntil([&] { return states.size() == 4; }));

    server->send(R"({"action":"mediaState","success":true})");

    EXPECT_THAT(first->finish(), Contains(R"(reply {"action":"mediaState","success":true})"));
    EXPECT_THAT(second->finish(), Contains(R"(reply {"action":"mediaState","success":true})"));
}

TEST_F(LinkServerTest, KilledPhoneEndsInNotConnectedOnce)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    // The hold of 30 s keeps the phone from ending the session itself, so the kill is what ends
    // it.
    auto phone = launchClient(wsClientScript(), {"--name", "Doomed", "--hold", "30"});
    ASSERT_TRUE(phone->waitForLine("open"));

    phone->kill();

    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    EXPECT_THAT(statesOf(prompt.asked.at(0).id),
                ElementsAre(SessionState::connecting, SessionState::connected, SessionState::notConnected));
    // One more turn of the event loop, so that a second notConnected for the same loss would show
    // up as a fourth state.
    QCoreApplication::processEvents();
    EXPECT_THAT(states, SizeIs(3));
}

// The desktop ends a link at the user's word, or when a phone sends more than
// can be typed: the phone reads why, and nothing it sent after that moment
// is carried out, although its moves keep coming until it reads the close.
struct DesktopClose {
    // Becomes the last part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores and wants each name to be unique.
    const char *name;
    LinkCloseReason reason;
    // The whole line the client prints at the end when given --print-reason: the close code, then
    // the reason text.
    const char *closeLine;
};

// TEST_P needs a fixture with a parameter. A class apart from LinkServerTest keeps the TEST_F
// tests free of one.
class LinkServerCloseTest : public LinkFixture, public ::testing::WithParamInterface<DesktopClose> {};

TEST_P(LinkServerCloseTest, ThePhoneIsToldWhyAndNothingMoreArrives)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    auto phone = launchClient(wsClientScript(), {"--name", "Chatty", "--print-reason", "--moves", "1000000"});
    // More than ten events show that the stream is running, and with a million moves to send the
    // phone will not run dry before the close.
    ASSERT_TRUE(waitUntil([&] { return events.size() > 10; }));

    server->closeLink(prompt.asked.at(0).id, GetParam().reason);
    // Counted straight after closeLink, before the event loop runs again. Events that were already
    // on their way to this thread therefore count as arriving too late, and the last check fails
    // if one is still delivered.
    const std::size_t delivered = events.size();

    EXPECT_THAT(phone->finish(), ElementsAre("open", GetParam().closeLine));
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    EXPECT_EQ(states.back().second, SessionState::notConnected);
    QCoreApplication::processEvents();
    EXPECT_EQ(events.size(), delivered);
}

// In WebSocket terms 1000 is a normal closure and 1008 a violated policy, so the phone can tell
// the user's decision from its own excess by the code as well as by the text.
INSTANTIATE_TEST_SUITE_P(Reasons, LinkServerCloseTest,
                         ::testing::Values(DesktopClose{"AtTheDesktop", LinkCloseReason::disconnectedAtDesktop,
                                                        "closed 1000 disconnected at the desktop"},
                                           DesktopClose{"InputBacklog", LinkCloseReason::inputBacklog,
                                                        "closed 1008 too much input waiting"}),
                         [](const auto &info) { return info.param.name; });

TEST_F(LinkServerTest, ClosingALinkThatEndedWhileItsEventsWereOnTheirWayDropsThem)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    std::unique_ptr<ClientProcess> phone;
    QObject::connect(server.get(), &LinkServer::eventReceived, [&](const protocol::InputEvent &, quint64 peerId) {
        if (events.size() != 1)
            return;
        // The phone leaves while this thread is still busy with its first
        // event: its link ends on its own thread, the rest of its events
        // already on their way here, and this thread has not heard yet.
        EXPECT_THAT(phone->finishHoldingEvents(), ElementsAre("open", "closed 1000"));
        QThread::msleep(200);
        server->closeLink(peerId, LinkCloseReason::disconnectedAtDesktop);
    });

    phone = launchClient(wsClientScript(), {"--name", "Hasty", "--moves", "20"});

    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    EXPECT_THAT(asJson(events), ElementsAre(R"({"type":"move","dx":0,"dy":0})"));
}

TEST_F(LinkServerTest, ClosingAPhoneThatIsGoneChangesNothing)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Brief"}), ElementsAre("open", "closed 1000"));
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));

    // The first id belonged to a session that has ended, the second is made up. Both calls must
    // pass without effect, and the next phone must be served as usual.
    server->closeLink(prompt.asked.at(0).id, LinkCloseReason::disconnectedAtDesktop);
    server->closeLink(12345, LinkCloseReason::inputBacklog);

    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Next", "--send", R"({"type":"click"})"}),
                ElementsAre("open", "closed 1000"));
    // "Brief" sent nothing, so the one click can only come from "Next".
    EXPECT_THAT(asJson(events), ElementsAre(R"({"type":"click"})"));
}

TEST_F(LinkServerTest, PhoneThatNeverAnswersPingsIsClosed)
{
    REQUIRE_PYTHON_CLIENT();
    LinkLimits limits = shortLimits();
    // With a ping every 100 ms and a limit of 500 ms, about five pings go unanswered before the
    // link gives up.
    limits.pingInterval = 100ms;
    limits.silenceTimeout = 500ms;
    startLink(limits);

    // Reads but never writes, so no pong ever comes back.
    EXPECT_THAT(runClient(rawClientScript(), {}), ElementsAre("response 101", "closed"));
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    EXPECT_EQ(states.back().second, SessionState::notConnected);
}

TEST_F(LinkServerTest, PhoneThatAnswersPingsStaysConnected)
{
    REQUIRE_PYTHON_CLIENT();
    // These are the limits that cut off the silent phone in the test before; here the pongs have
    // to keep the session alive.
    LinkLimits limits = shortLimits();
    limits.pingInterval = 100ms;
    limits.silenceTimeout = 500ms;
    startLink(limits);

    // Sends nothing of its own for twice the silence limit, but answers pings.
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Quiet", "--hold", "1", "--send", R"({"type":"click"})"}),
                ElementsAre("open", "closed 1000"));
    EXPECT_THAT(asJson(events), ElementsAre(R"({"type":"click"})"));
}

TEST_F(LinkServerTest, UndecodableMessagesAreDroppedAndTheNextOnesArrive)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    const LinkLogLines debugLines(QtDebugMsg);

    const QStringList output =
        runClient(wsClientScript(),
                  QStringList{"--name", "Sloppy", "--send-binary", R"({"type":"scroll","dx":0,"dy":3})"}
                      + sendArguments({"not json", R"({"type":"fly"})", R"({"type":"move","dx":"far"})", "[1,2]",
                                       R"({"type":"click"} {"type":"click"})", R"({"type":"dragStart"})"}));

    EXPECT_THAT(output, ElementsAre("open", "closed 1000"));
    EXPECT_THAT(asJson(events), ElementsAre(R"({"type":"scroll","dx":0,"dy":3})", R"({"type":"dragStart"})"));
    // Each one left out says so, by its size: what a phone sends may be
    // what its user typed.
    QStringList leftOut = debugLines.lines().filter(QStringLiteral("that are no input message"));
    ASSERT_EQ(leftOut.size(), 5) << debugLines.lines().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(leftOut[0].contains(QStringLiteral(" sent 8 bytes "))) << leftOut[0].toStdString();
    for (const QString &line : leftOut) {
        for (const char *said : {"json", "fly", "far", "click"})
            EXPECT_FALSE(line.contains(QLatin1String(said))) << line.toStdString();
    }
}

TEST_F(LinkServerTest, MessageOverTheLimitClosesWith1009)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();

    // The limit is inclusive: a message of 65536 bytes, which is 64 * 1024, is delivered as an
    // event, and one byte more closes the session with 1009, WebSocket's code for a message too
    // big.
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Exact", "--send-size", "65536", "--hold", "0.3"}),
                ElementsAre("open", "closed 1000"));
    EXPECT_THAT(events, SizeIs(1));
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Greedy", "--send-size", "65537", "--wait-close"}),
                ElementsAre("open", "closed 1009"));
    EXPECT_THAT(events, SizeIs(1));
    // Two sessions with three states each, so the last entry is the end of "Greedy".
    ASSERT_TRUE(waitUntil([&] { return states.size() == 6; }));
    EXPECT_EQ(states.back().second, SessionState::notConnected);
}

TEST_F(LinkServerTest, FloodingPhoneIsHeldToTheEventsInFlight)
{
    REQUIRE_PYTHON_CLIENT();
    LinkLimits limits = shortLimits();
    limits.maxEventsInFlight = 8;
    startLink(limits);
    std::size_t eventsBeforeTheEnd = 0;
    // Notes how many events had arrived when the end was reported. The comparison further down
    // then shows that notConnected came after the last event and did not overtake any.
    QObject::connect(server.get(), &LinkServer::sessionStateChanged, [&](const PeerId &, SessionState state) {
        if (state == SessionState::notConnected)
            eventsBeforeTheEnd = events.size();
    });
    // Far more than the socket buffers hold, so reading has to stop.
    constexpr int eventCount = 20000;
    auto phone = launchClient(wsClientScript(), {"--name", "Flood", "--moves", QString::number(eventCount)});
    // The stream must be flowing before the thread stalls, or the pause could pass with nothing
    // sent.
    ASSERT_TRUE(waitUntil([&] { return !events.empty(); }));

    // The GUI thread stalls while the phone keeps sending; afterwards one
    // pass over the posted events shows how many the link let through.
    QThread::sleep(1);
    // This thread handled nothing while it slept, so the count is still the one from before the
    // stall. The pass that follows may add at most the 8 set as maxEventsInFlight.
    const std::size_t before = events.size();
    QCoreApplication::sendPostedEvents();
    EXPECT_LE(events.size() - before, 8u);

    EXPECT_THAT(phone->finish(), ElementsAre("open", "closed 1000"));
    ASSERT_TRUE(waitUntil([&] { return states.size() == 3; }));
    // Holding the phone back must not lose anything: every event it sent is delivered in the end.
    EXPECT_EQ(eventsBeforeTheEnd, std::size_t{eventCount});
    // The client numbers its moves in dx from 0, so the last one carries 19999. A gap, a repeat or
    // a swap shows at the first index that differs, and the assertion stops there.
    for (int i = 0; i < eventCount; ++i)
        ASSERT_EQ(events[i].dx, i);
}

TEST_F(LinkServerTest, PhoneThatStopsReadingIsCutOffBeforeRepliesPileUp)
{
    REQUIRE_PYTHON_CLIENT();
    LinkLimits limits = shortLimits();
    // Only the unread replies may end this session.
    limits.silenceTimeout = 60s;
    // This is 65536 bytes. A reply from floodOneLinkWithReplies has 1051, so 63 unsent ones exceed
    // the limit; the many others it offers are there to fill the buffers on the way.
    limits.maxUnsentBytes = 64 * 1024;
    startLink(limits);
    // Connected, reading nothing: its library stops taking data once a few
    // messages wait unread.
    auto deaf = launchClient(wsClientScript(), {"--name", "Deaf", "--hold", "30"});
    ASSERT_TRUE(deaf->waitForLine("open"));
    // floodOneLinkWithReplies sends only while there are exactly two states, so it would return at
    // once if called before connected was recorded.
    ASSERT_TRUE(waitUntil([&] { return states.size() == 2; }));

    floodOneLinkWithReplies();

    EXPECT_TRUE(waitUntil([&] { return states.size() == 3; }, 10s));
    EXPECT_EQ(states.back().second, SessionState::notConnected);
}

TEST_F(LinkServerTest, StoppingTheServerClosesSessionsAndWithdrawsPrompts)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();
    auto connected = launchClient(wsClientScript(), {"--name", "Connected", "--wait-close"});
    ASSERT_TRUE(connected->waitForLine("open"));
    // Changed only after the first phone is in, so that one is accepted and the next one stays
    // waiting.
    prompt.reply = Reply::never;
    auto waiting = launchClient(wsClientScript(), {"--name", "Waiting"});
    ASSERT_TRUE(waitUntil([&] { return prompt.asked.size() == 2; }));

    // Destroying the server is how it is stopped here. No client can be launched afterwards, since
    // launchClient reads the server's port.
    server.reset();

    // 1001 is WebSocket's code for an endpoint that is going away.
    EXPECT_THAT(connected->finish(), ElementsAre("open", "closed 1001"));
    EXPECT_THAT(waiting->finish(), ElementsAre(BeginsWith("failed")));
    // Only the second invitation was still open; the first had been answered and is not withdrawn.
    EXPECT_THAT(prompt.withdrawn, ElementsAre(prompt.asked[1].id));
}

// What is never let in.

TEST_F(LinkServerTest, ClientsWithoutModernTlsAreRefusedBeforeAnyRequest)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();

    EXPECT_THAT(runClient(rawClientScript(), {"--plain"}), ElementsAre("closed"));
    EXPECT_THAT(runClient(rawClientScript(), {"--tls-max", "1.1"}), ElementsAre(BeginsWith("tls-error")));
    EXPECT_THAT(runClient(wsClientScript(), {"--plain", "--name", "Plain"}), ElementsAre(BeginsWith("failed")));
    // None of the three got far enough to be announced to the user.
    EXPECT_THAT(prompt.asked, IsEmpty());
}

TEST_F(LinkServerTest, UpgradesAnywhereButTheSessionPathAreNoInvitation)
{
    REQUIRE_PYTHON_CLIENT();
    startLink();

    // The page is there for browsers; an upgrade gets it as a plain answer.
    EXPECT_THAT(runClient(rawClientScript(), {"--path", "/"}), ElementsAre("response 200", "closed"));
    // One letter more than the real path, /session, so a match by prefix would let it through.
    EXPECT_THAT(runClient(rawClientScript(), {"--path", "/sessions"}), ElementsAre("response 404", "closed"));
    EXPECT_THAT(prompt.asked, IsEmpty());
}

TEST_F(LinkServerTest, RequestHeadThatNeverEndsIsDropped)
{
    REQUIRE_PYTHON_CLIENT();
    LinkLimits limits = shortLimits();
    // The head that stops halfway is dropped when this runs out, after 300 ms instead of the 2 s
    // of shortLimits.
    limits.requestTimeout = 300ms;
    startLink(limits);

    EXPECT_THAT(runClient(rawClientScript(), {"--partial"}), ElementsAre("sent", "closed"));
    EXPECT_THAT(runClient(rawClientScript(), {"--endless-head", "9000"}), ElementsAre("closed"));
    EXPECT_THAT(prompt.asked, IsEmpty());
}

TEST_F(LinkServerTest, TooManyUnfinishedHandshakesDropTheOldest)
{
    REQUIRE_PYTHON_CLIENT();
    LinkLimits limits = shortLimits();
    limits.maxUnapprovedConnections = 2;
    // Far longer than the 5 s the oldest is given to finish, so its closing has to come from the
    // limit on connections and not from this timeout.
    limits.requestTimeout = 20s;
    startLink(limits);
    // Each is taken before the next connects, so that which is the oldest
    // does not depend on how soon their processes get going.
    auto oldest = launchClient(rawClientScript(), {"--partial"});
    ASSERT_TRUE(oldest->waitForLine("sent"));
    auto younger = launchClient(rawClientScript(), {"--partial"});
    ASSERT_TRUE(younger->waitForLine("sent"));

    // The third unapproved connection exceeds the limit of 2. It is served, and the oldest pays
    // for it.
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Newcomer"}), ElementsAre("open", "closed 1000"));
    EXPECT_THAT(oldest->finish(5s), ElementsAre("sent", "closed"));
    // The younger one is still within its 20 s, so it is ended here instead of waited for.
    younger->kill();
}

TEST_F(LinkServerTest, TakenPreferredPortFallsBackToAFreeOne)
{
    REQUIRE_PYTHON_CLIENT();
    QTcpServer squatter;
    // Port 0 lets the system choose, so the occupied port is known to be taken whatever else runs
    // on the machine.
    ASSERT_TRUE(squatter.listen(QHostAddress::Any, 0));
    startLink(LinkLimits{}, squatter.serverPort());

    // startLink has already asserted that the server started on a port other than 0; what is left
    // to show is that it is a different one and can be reached.
    EXPECT_NE(server->port(), squatter.serverPort());
    EXPECT_THAT(runClient(wsClientScript(), {"--name", "Finder"}), ElementsAre("open", "closed 1000"));
}

} // namespace
} // namespace quillfern::peer::testing
