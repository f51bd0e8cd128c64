#include "RequireFacility.h"

#include <gtest/gtest.h>

#if defined(QUILLFERN_HAVE_LIBEI) && defined(QUILLFERN_HAVE_LIBEIS)

#include "EisPeer.h"
#include "Lines.h"
#include "StandInPortalTest.h"
#include "WaitUntil.h"

#include "control/VirtualKey.h"
#include "platform/linux/eis/CompositorKeymap.h"
#include "platform/linux/eis/EisConnection.h"
#include "platform/linux/portal/PortalEventServices.h"
#include "platform/linux/portal/RemoteDesktopSession.h"
#include "platform/linux/portal/RestoreTokenFile.h"
#include "platform/linux/xkb/CompiledKeymap.h"

#include <QTemporaryDir>

#include <linux/input-event-codes.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quillfern::platform::eis {
namespace {

using control::KeyboardEvent;
using control::MouseEvent;
using control::MouseEventType;
using control::ScrollWheelEvent;
using control::TextEvent;
using portal::RemoteDesktopSession;
using quillfern::testing::EisPeer;
using quillfern::testing::waitUntil;
using State = RemoteDesktopSession::State;
using quillfern::testing::Lines;
using quillfern::testing::linesOf;

// The portal road as the application builds it where the build has libei,
// guessing `guessedLayout` until the compositor sends its keymap.
struct EisBackend {
    EisBackend(const QDBusConnection &bus, const QString &tokenPath, const char *guessedLayout)
        : token(tokenPath)
        , guessed(xkb::XkbRuleNames{{}, {}, QString::fromLatin1(guessedLayout), {}, {}})
        , keymap(guessed)
        , connection(keymap, clock)
        , session(bus, 2, token, &connection)
        , events(session, keymap)
    {
    }

    portal::RestoreTokenFile token;
    xkb::CompiledKeymap guessed;
    CompositorKeymap keymap;
    const control::SteadyClock clock{};
    EisConnection connection;
    RemoteDesktopSession session;
    portal::PortalEventServices events;
};

class EisRoadTest : public quillfern::testing::StandInPortalTest {
protected:
    void TearDown() override
    {
        backend.reset();
        peer.reset();
        StandInPortalTest::TearDown();
    }

    // A started session; with a peer, the portal hands out a socket to it,
    // and the session waits until the peer's devices take input.
    void startSession(const char *guessedLayout = "us")
    {
        if (peer) {
            portal->offerEisSocket(peer->newClientSocket());
        }
        backend.emplace(*clientBus, m_home.filePath(QStringLiteral("token")), guessedLayout);
        backend->session.start();
        ASSERT_TRUE(waitUntil([this] { return backend->session.state() != State::asking; }));
        ASSERT_EQ(backend->session.state(), State::started) << backend->session.failureReason().toStdString();
        if (peer) {
            ASSERT_TRUE(waitUntil([this] { return peer->hasDevices(); }));
        }
    }

    // What reached the peer once `count` events have, or the time is up.
    Lines receivedOnce(qsizetype count)
    {
        waitUntil([&] { return peer->received().size() >= count; });
        return linesOf(peer->received());
    }

    std::optional<EisPeer> peer;
    std::optional<EisBackend> backend;

private:
    QTemporaryDir m_home;
};

MouseEvent mouse(MouseEventType type, double x)
{
    return {type, {x, 0}};
}

TEST_F(EisRoadTest, TheSessionTakesTheOfferedSocketAndSendsEveryKindOfInputOverIt)
{
    peer.emplace("us");
    ASSERT_NO_FATAL_FAILURE(startSession());
    EXPECT_TRUE(backend->session.inputGoesOverEis());

    ASSERT_TRUE(backend->events.post(mouse(MouseEventType::mouseMoved, 3)));
    ASSERT_TRUE(backend->events.post(mouse(MouseEventType::leftMouseDown, 3)));
    ASSERT_TRUE(backend->events.post(mouse(MouseEventType::leftMouseUp, 3)));
    ASSERT_TRUE(backend->events.post(ScrollWheelEvent{30, 0, control::ScrollPhase::changed}));
    ASSERT_TRUE(backend->events.post(ScrollWheelEvent{0, 0, control::ScrollPhase::ended}));
    ASSERT_TRUE(backend->events.post(TextEvent{QStringLiteral("q")}));
    EXPECT_EQ(receivedOnce(7), (Lines{"motion 3 0", "button 272 press", "button 272 release", "scroll 0 -30",
                                      "scroll stop", "key 16 press", "key 16 release"}));
    EXPECT_TRUE(peer->isEmulating());
    EXPECT_TRUE(waitUntil([this] { return backend->session.callsAwaitingReply() == 0; }))
        << "the compositor never confirmed the calls";
    EXPECT_TRUE(portal->notifyCalls().isEmpty()) << "input went through Notify* as well";
}

TEST_F(EisRoadTest, WhereThePortalRefusesConnectToEisInputGoesThroughNotifyCalls)
{
    ASSERT_NO_FATAL_FAILURE(startSession());
    EXPECT_FALSE(backend->session.inputGoesOverEis());
    const QList<quillfern::testing::PortalCall> calls = portal->calls();
    EXPECT_TRUE(std::any_of(calls.cbegin(), calls.cend(), [](const auto &call) {
        return call.member == QLatin1String("ConnectToEIS") && !call.error.isEmpty();
    })) << "the session never asked for the socket";

    ASSERT_TRUE(backend->events.post(mouse(MouseEventType::mouseMoved, 3)));
    ASSERT_TRUE(waitUntil([this] { return backend->session.callsAwaitingReply() == 0; }));
    ASSERT_EQ(portal->notifyCalls().size(), 1);
    EXPECT_EQ(portal->notifyCalls().constFirst().member, QStringLiteral("NotifyPointerMotion"));
}

// The compositor is the one that knows what its keys type: a US guess must
// not decide where a letter of the compositor's layout is.
TEST_F(EisRoadTest, TextIsTypedWithTheKeymapTheCompositorSends)
{
    struct Case {
        const char *guessed;
        const char *compositors;
        const char *text;
        Lines keys;
    };
    for (const Case &c : {Case{"us", "fr", "a", {"key 16 press", "key 16 release"}},
                          Case{"us", "de", "y", {"key 44 press", "key 44 release"}},
                          Case{"fr", "us", "q", {"key 16 press", "key 16 release"}}}) {
        SCOPED_TRACE(std::string(c.compositors) + " typing " + c.text);
        backend.reset();
        peer.emplace(c.compositors);
        ASSERT_NO_FATAL_FAILURE(startSession(c.guessed));
        ASSERT_TRUE(waitUntil([this] { return backend->keymap.isTheCompositors(); }));
        ASSERT_TRUE(backend->events.post(TextEvent{QString::fromUtf8(c.text)}));
        EXPECT_EQ(receivedOnce(2), c.keys);
    }
}

TEST_F(EisRoadTest, ReleaseAllLetsGoOfEveryKeyAndButtonThatWentOutOverEis)
{
    peer.emplace("us");
    ASSERT_NO_FATAL_FAILURE(startSession());
    ASSERT_TRUE(backend->events.post(KeyboardEvent{control::VirtualKey::shift, true}));
    ASSERT_TRUE(backend->events.post(mouse(MouseEventType::leftMouseDown, 0)));
    ASSERT_EQ(receivedOnce(2), (Lines{"key 42 press", "button 272 press"}));

    backend->events.releaseAll();
    Lines releases = receivedOnce(4);
    releases.erase(releases.begin(), releases.begin() + 2);
    std::sort(releases.begin(), releases.end());
    EXPECT_EQ(releases, (Lines{"button 272 release", "key 42 release"}));
}

// A phone that goes while its input and another phone's are kept: only its
// own is dropped, and the other's comes out whole and in order.
TEST_F(EisRoadTest, APhonesEndDropsOnlyTheInputThatPhoneHadKept)
{
    constexpr control::PhoneId leaving = 1;
    constexpr control::PhoneId staying = 2;
    peer.emplace("us", false);
    ASSERT_NO_FATAL_FAILURE(startSession());
    ASSERT_TRUE(backend->events.post(KeyboardEvent{control::VirtualKey::shift, true}, leaving));
    ASSERT_TRUE(backend->events.post(mouse(MouseEventType::mouseMoved, 5), staying));
    ASSERT_TRUE(backend->events.post(TextEvent{QStringLiteral("x")}, leaving));
    ASSERT_TRUE(backend->events.post(mouse(MouseEventType::leftMouseDown, 5), staying));
    ASSERT_TRUE(backend->events.post(mouse(MouseEventType::leftMouseUp, 5), staying));
    backend->events.endPhone(leaving);

    peer->resumeDevices();
    EXPECT_EQ(receivedOnce(3), (Lines{"motion 5 0", "button 272 press", "button 272 release"}));
    EXPECT_TRUE(waitUntil([this] { return backend->session.callsAwaitingReply() == 0; }));
    EXPECT_EQ(linesOf(peer->received()).size(), 3U) << "what the leaving phone kept went out";
}

// Input kept until the compositor's devices take it never pressed anything
// when it is dropped, and what is not dropped comes out in order.
TEST_F(EisRoadTest, InputKeptUntilTheDevicesResumeGoesInOrderOrNotAtAll)
{
    peer.emplace("us", false);
    ASSERT_NO_FATAL_FAILURE(startSession());
    ASSERT_TRUE(backend->events.post(KeyboardEvent{control::VirtualKey::shift, true}));
    backend->events.releaseAll();
    ASSERT_TRUE(backend->events.post(mouse(MouseEventType::mouseMoved, 5)));
    ASSERT_TRUE(backend->events.post(mouse(MouseEventType::leftMouseDown, 5)));
    ASSERT_TRUE(backend->events.post(mouse(MouseEventType::leftMouseUp, 5)));
    EXPECT_GT(backend->session.callsAwaitingReply(), 0U);

    peer->resumeDevices();
    EXPECT_EQ(receivedOnce(3), (Lines{"motion 5 0", "button 272 press", "button 272 release"}));
    EXPECT_TRUE(waitUntil([this] { return backend->session.callsAwaitingReply() == 0; }));
    EXPECT_EQ(linesOf(peer->received()).size(), 3U) << "what was dropped went out";
}

// The portal takes no Notify* calls from a session that took the socket, so
// a compositor that ends EIS ends the session; the next input asks for one.
TEST_F(EisRoadTest, TheCompositorEndingEisClosesTheSessionAndTheNextInputAsksAgain)
{
    peer.emplace("us");
    ASSERT_NO_FATAL_FAILURE(startSession());
    peer->disconnectClient();
    ASSERT_TRUE(waitUntil([this] { return backend->session.state() == State::closed; }))
        << static_cast<int>(backend->session.state());
    EXPECT_TRUE(waitUntil([this] { return portal->openSessions() == 0; })) << "the useless session was left open";

    EXPECT_FALSE(backend->events.post(mouse(MouseEventType::mouseMoved, 1)));
    ASSERT_TRUE(waitUntil([this] { return backend->session.state() == State::started; }));
    EXPECT_EQ(portal->sessionsStarted(), 2);
}

// Motion kept until the devices take input never reaches the desktop when
// the compositor ends EIS, so the next session's moves are reckoned from
// where the pointer really is.
TEST_F(EisRoadTest, MotionKeptWhenTheCompositorEndsEisLeavesTheTrackedPointerWhereTheDesktopsIs)
{
    peer.emplace("us", false);
    ASSERT_NO_FATAL_FAILURE(startSession());
    ASSERT_TRUE(backend->events.post(mouse(MouseEventType::mouseMoved, 5)));
    ASSERT_GT(backend->session.callsAwaitingReply(), 0U);
    peer->disconnectClient();
    ASSERT_TRUE(waitUntil([this] { return backend->session.state() == State::closed; }));

    EXPECT_FALSE(backend->events.post(mouse(MouseEventType::mouseMoved, 8)));
    ASSERT_TRUE(waitUntil([this] { return backend->session.state() == State::started; }));
    ASSERT_TRUE(backend->events.post(mouse(MouseEventType::mouseMoved, 8)));
    ASSERT_TRUE(waitUntil([this] { return backend->session.callsAwaitingReply() == 0; }));
    EXPECT_EQ(linesOf(quillfern::testing::describe(portal->notifyCalls())), Lines{"NotifyPointerMotion 8 0"});
}

} // namespace
} // namespace quillfern::platform::eis

#else

// Not a missing facility where the build has no libei: Debian 12 has none,
// and its portal no ConnectToEIS, so there is no EIS road to test.
TEST(EisRoadTest, NeedsABuildWithLibei)
{
#ifdef QUILLFERN_HAVE_LIBEI
    QUILLFERN_REQUIRE_FACILITY(false, "libeis (libeis-dev), the EIS server these tests talk to");
#else
    GTEST_SKIP() << "built without libei: this release has no EIS road (Debian 12 has no libei, nor a portal "
                    "with ConnectToEIS)";
#endif
}

#endif
