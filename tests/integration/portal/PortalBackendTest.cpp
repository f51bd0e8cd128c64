#include "ControlDoubles.h"
#include "Lines.h"
#include "StandInPortalTest.h"
#include "WaitUntil.h"

#include "control/Clock.h"
#include "control/CommandDispatcher.h"
#include "control/ShortcutProfile.h"
#include "control/VirtualKey.h"
#include "platform/linux/input/TrackedPointerLocation.h"
#include "platform/linux/portal/ClipboardPaste.h"
#include "platform/linux/portal/PortalClipboard.h"
#include "platform/linux/portal/PortalEventServices.h"
#include "platform/linux/portal/RemoteDesktopPortalVersion.h"
#include "platform/linux/portal/RemoteDesktopSession.h"
#include "platform/linux/portal/RestoreTokenFile.h"
#include "platform/linux/xkb/CompiledKeymap.h"
#include "platform/linux/xkb/KeymapLayout.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillfern::platform::portal {
namespace {

using control::KeyboardEvent;
using control::MouseEvent;
using control::MouseEventType;
using control::Point;
using protocol::InputEvent;
using protocol::InputType;
using quillfern::testing::describe;
using quillfern::testing::PortalCall;
using quillfern::testing::PortalResponse;
using quillfern::testing::PortalStep;
using quillfern::testing::waitUntil;
using State = RemoteDesktopSession::State;

// Deltas left out stay unset, which is not the same as a movement of zero.
InputEvent phoneEvent(InputType type, std::optional<double> dx = {}, std::optional<double> dy = {})
{
    InputEvent event;
    event.type = type;
    event.dx = dx;
    event.dy = dy;
    return event;
}

InputEvent typed(const char *text)
{
    InputEvent event = phoneEvent(InputType::keystroke);
    event.text = QString::fromUtf8(text);
    return event;
}

using quillfern::testing::Lines;
using quillfern::testing::linesOf;

// Keeps order and repeats, so comparing the result also proves that no step was added, skipped or
// swapped.
Lines members(const QList<PortalCall> &calls)
{
    Lines names;
    for (const PortalCall &call : calls) {
        names.push_back(call.member.toStdString());
    }
    return names;
}

bool called(const QList<PortalCall> &calls, const char *member)
{
    const Lines names = members(calls);
    return std::find(names.cbegin(), names.cend(), member) != names.cend();
}

// The options a step was called with, by method name; the last such call.
QVariantMap optionsOf(const QList<PortalCall> &calls, const QString &member)
{
    // Searches from the end, so that the latest of several calls wins.
    for (auto call = calls.crbegin(); call != calls.crend(); ++call) {
        if (call->member == member) {
            // The options are taken to be the last argument of the call.
            return call->arguments.constLast().toMap();
        }
    }
    // A step that was never called looks like one called without options, so a check that an
    // option is absent also passes when the call is.
    return {};
}

// The backend as the application builds it, on a layout of the test's
// choosing, driven by the dispatcher.
struct PortalBackend {
    PortalBackend(const QDBusConnection &bus, unsigned version, const QString &tokenPath, const char *layoutName,
                  std::chrono::milliseconds pasteTimeout = ClipboardPaste::defaultPasteTimeout)
        : token(tokenPath)
        , session(bus, version, token)
        , keymap(xkb::XkbRuleNames{{}, {}, QString::fromLatin1(layoutName), {}, {}})
        , clipboard(bus, session, toolkitClipboard)
        , paste(bus, session, clipboard, pasteTimeout)
        , events(session, keymap, &paste)
        , pointer(events)
        , layout(keymap)
        , dispatcher(others.commandServices(events, pointer, layout, clock), others.responses,
                     control::ShortcutProfile::linuxDesktop(QStringLiteral("GNOME")))
    {
    }

    // Does not wait for replies, so a test can look at what is outstanding directly afterwards.
    void send(const std::vector<InputEvent> &phoneEvents)
    {
        for (const InputEvent &event : phoneEvents) {
            dispatcher.handleEvent(event);
        }
    }

    // False when replies are still missing after the wait.
    bool allAnswered()
    {
        return waitUntil([this] { return session.callsAwaitingReply() == 0; });
    }

    RestoreTokenFile token;
    RemoteDesktopSession session;
    xkb::CompiledKeymap keymap;
    control::testing::ScriptedClipboard toolkitClipboard;
    PortalClipboard clipboard;
    ClipboardPaste paste;
    PortalEventServices events;
    TrackedPointerLocation pointer;
    xkb::KeymapLayout layout;
    const control::SteadyClock clock{};
    control::testing::ServicesBesideInput others;
    control::CommandDispatcher dispatcher;
};

class PortalTest : public quillfern::testing::StandInPortalTest {
protected:
    void TearDown() override
    {
        backend.reset();
        StandInPortalTest::TearDown();
    }

    // A backend whose session the portal granted. A focused program that
    // pastes nothing is waited for longer than any test runs, unless a test
    // says otherwise.
    void startBackend(unsigned version = 2, const char *layout = "us",
                      std::chrono::milliseconds pasteTimeout = std::chrono::minutes(1))
    {
        portal->setVersion(version);
        backend.emplace(*clientBus, version, tokenPath(), layout, pasteTimeout);
        backend->session.start();
        ASSERT_TRUE(waitUntil([this] { return backend->session.state() != State::asking; }));
        ASSERT_EQ(backend->session.state(), State::started) << backend->session.failureReason().toStdString();
        portal->clearCalls();
    }

    // The folders below the temporary one are not made here, so storing a token has to make them.
    // The path outlives a backend, which lets a test play a second start.
    QString tokenPath() const { return m_home.filePath(QStringLiteral("state/quillfern/remote-desktop-token")); }

    // Returns what was sent since the last clearing. It waits for the replies first, because calls
    // still in the queue would be missing from the record, and it empties the record for the next
    // phase.
    Lines notifications()
    {
        EXPECT_TRUE(backend->allAnswered());
        const QStringList lines = describe(portal->notifyCalls());
        portal->clearCalls();
        return linesOf(lines);
    }

    std::optional<PortalBackend> backend;

private:
    QTemporaryDir m_home;
};

// ---- Asking the desktop ----

TEST_F(PortalTest, VersionOneAsksForKeyboardAndPointerWithoutPersistence)
{
    // A token from a newer portal that the desktop was downgraded from.
    ASSERT_TRUE(RestoreTokenFile(tokenPath()).replace(QStringLiteral("kept")));
    portal->setVersion(1);
    backend.emplace(*clientBus, 1, tokenPath(), "us");
    backend->session.start();
    ASSERT_TRUE(waitUntil([this] { return backend->session.state() == State::started; }));
    const QList<PortalCall> calls = portal->calls();
    // The clipboard is asked for too; this portal has none, and starts all the same.
    EXPECT_EQ(members(calls), (Lines{"CreateSession", "SelectDevices", "RequestClipboard", "Start"}));
    const QVariantMap select = optionsOf(calls, QStringLiteral("SelectDevices"));
    // The types are bits: 1 for the keyboard and 2 for the pointer make 3.
    EXPECT_EQ(select.value(QStringLiteral("types")), QVariant(3U));
    // Persistence came to this interface with version 2, so neither of its options may be sent to
    // an older portal.
    EXPECT_FALSE(select.contains(QStringLiteral("persist_mode")));
    EXPECT_FALSE(select.contains(QStringLiteral("restore_token")));
    // The token could not be offered, so it must not be used up either; it is still there for a
    // newer portal.
    EXPECT_EQ(RestoreTokenFile(tokenPath()).read(), QStringLiteral("kept"));
}

TEST_F(PortalTest, VersionTwoKeepsTheTokenPrivatelyAndUsesItOnceAtTheNextStart)
{
    portal->setVersion(2);
    backend.emplace(*clientBus, 2, tokenPath(), "us");
    backend->session.start();
    ASSERT_TRUE(waitUntil([this] { return backend->session.state() == State::started; }));
    const QVariantMap first = optionsOf(portal->calls(), QStringLiteral("SelectDevices"));
    // Mode 2 asks the portal to remember the permission until the user revokes it.
    EXPECT_EQ(first.value(QStringLiteral("persist_mode")), QVariant(2U));
    EXPECT_FALSE(first.contains(QStringLiteral("restore_token"))) << "nothing was stored yet";
    // The portal hands the token over with its answer to Start, so it can be read only once the
    // session has started.
    const QString firstToken = RestoreTokenFile(tokenPath()).read();
    EXPECT_FALSE(firstToken.isEmpty());
    struct stat status{};
    ASSERT_EQ(::stat(QFile::encodeName(tokenPath()).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    // The next start of the application.
    backend.reset();
    // Without this the record would hold both starts.
    portal->clearCalls();
    backend.emplace(*clientBus, 2, tokenPath(), "us");
    backend->session.start();
    ASSERT_TRUE(waitUntil([this] { return backend->session.state() == State::started; }));
    const QVariantMap second = optionsOf(portal->calls(), QStringLiteral("SelectDevices"));
    EXPECT_EQ(second.value(QStringLiteral("restore_token")), QVariant(firstToken));
    const QString secondToken = RestoreTokenFile(tokenPath()).read();
    EXPECT_FALSE(secondToken.isEmpty());
    EXPECT_NE(secondToken, firstToken) << "a token is good for one session";
}

// While the desktop's dialog is up, the session knows whether the desktop
// was handed a remembered answer: if so, the desktop forgot it, and the user
// is told why the question came back.
TEST_F(PortalTest, AQuestionDespiteARememberedAnswerIsToldApart)
{
    struct RememberCase {
        const char *name;
        unsigned version;
        bool answerStored;
        bool despite;
    };
    // Only the first case is true: a token must be stored and the portal must be of a version that
    // takes one.
    const RememberCase cases[] = {
        {"version 2 with an answer stored", 2, true, true},
        {"version 2 with none stored", 2, false, false},
        {"version 1, which cannot remember", 1, true, false},
    };
    for (const RememberCase &c : cases) {
        SCOPED_TRACE(c.name);
        RestoreTokenFile stored(tokenPath());
        // A round at version 2 leaves a fresh token behind, which would spoil the case with none
        // stored.
        stored.remove();
        ASSERT_TRUE(!c.answerStored || stored.replace(QStringLiteral("remembered")));
        portal->setVersion(c.version);
        // Held before the start, so that the session cannot get past asking while it is examined.
        portal->holdResponses(true);
        backend.emplace(*clientBus, c.version, tokenPath(), "us");
        backend->session.start();
        // Checked without waiting: start() itself puts the session into asking.
        ASSERT_EQ(backend->session.state(), State::asking);
        EXPECT_EQ(backend->session.askingDespiteARememberedAnswer(), c.despite);

        portal->holdResponses(false);
        ASSERT_TRUE(waitUntil([this] { return backend->session.state() == State::started; }));
        // The mark belongs to the open question and goes once that is answered.
        EXPECT_FALSE(backend->session.askingDespiteARememberedAnswer());
        backend.reset();
    }
}

// One step of the start is given the response, and the session must then end up in the state.
struct RefusalCase {
    const char *name;
    PortalStep step;
    PortalResponse response;
    State state;
};

// Lets googletest name the case in its output, where it would otherwise print raw bytes.
void PrintTo(const RefusalCase &value, std::ostream *out)
{
    *out << value.name;
}

class PortalRefusalTest : public PortalTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PortalRefusalTest, LeavesInputOffWithTheReasonAndAsksNoMore)
{
    // A token is stored first, so that its disappearance can be checked at the end.
    ASSERT_TRUE(RestoreTokenFile(tokenPath()).replace(QStringLiteral("refused-with")));
    portal->setResponse(GetParam().step, GetParam().response);
    backend.emplace(*clientBus, 2, tokenPath(), "us");
    backend->session.start();
    ASSERT_TRUE(waitUntil([this] { return backend->session.state() != State::asking; }));
    EXPECT_EQ(backend->session.state(), GetParam().state);
    EXPECT_FALSE(backend->session.failureReason().isEmpty());
    EXPECT_EQ(portal->openSessions(), 0) << "the refused session was left open";

    // Nothing is sent or kept, and no new dialog is asked for: that would
    // put the state back to asking at once.
    backend->send({phoneEvent(InputType::move, 10, 10), phoneEvent(InputType::click), typed("a")});
    // Nothing is on its way to the portal, neither the input nor a new CreateSession.
    EXPECT_EQ(backend->session.callsAwaitingReply(), 0U);
    EXPECT_EQ(backend->session.state(), GetParam().state);
    // The token goes out with SelectDevices. A refusal at CreateSession comes before that, so that
    // case is left out of the check.
    if (GetParam().step != PortalStep::createSession) {
        EXPECT_EQ(RestoreTokenFile(tokenPath()).read(), QString()) << "a token is good for one try";
    }
}

// The state follows the kind of response and not the step: cancelled means declined and ended
// means ended, be it at the first step or the last.
INSTANTIATE_TEST_SUITE_P(
    Answers, PortalRefusalTest,
    ::testing::Values(RefusalCase{"userDeclines", PortalStep::start, PortalResponse::cancelled, State::declined},
                      RefusalCase{"desktopEndsTheDialog", PortalStep::start, PortalResponse::ended, State::ended},
                      RefusalCase{"devicesRefused", PortalStep::selectDevices, PortalResponse::ended, State::ended},
                      RefusalCase{"noSession", PortalStep::createSession, PortalResponse::cancelled, State::declined}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PortalTest, InputWhileTheDialogIsUpIsDroppedNotHeld)
{
    portal->holdResponses(true);
    backend.emplace(*clientBus, 2, tokenPath(), "us");
    backend->session.start();
    // The first step has reached the portal and its answer is being held, so the session is
    // certainly waiting.
    ASSERT_TRUE(waitUntil([this] { return called(portal->calls(), "CreateSession"); }));
    // The caller is told that the event went nowhere.
    EXPECT_FALSE(backend->events.post(MouseEvent{MouseEventType::mouseMoved, Point{5, 5}}));
    backend->send({typed("hello")});
    // Lets go of the answer held so far; with holding switched off next, the later steps are
    // answered as they come.
    portal->releaseResponses();
    portal->holdResponses(false);
    ASSERT_TRUE(waitUntil([this] { return backend->session.state() == State::started; }));
    // Input that had been queued would come out here, right after the start.
    EXPECT_EQ(members(portal->notifyCalls()), Lines{});

    // The same point as the dropped one. Calls carry the distance from the last position, so 5 5
    // shows that the dropped move was not counted; otherwise there would be nothing left to move.
    ASSERT_TRUE(backend->events.post(MouseEvent{MouseEventType::mouseMoved, Point{5, 5}}));
    EXPECT_EQ(notifications(), Lines{"NotifyPointerMotion 5 5"});
}

TEST_F(PortalTest, AClosedSessionIsAskedForOnceAtTheNextInputThenStaysEnded)
{
    // A failed ASSERT inside startBackend() leaves only that helper, so the test has to stop
    // itself.
    ASSERT_NO_FATAL_FAILURE(startBackend());
    portal->closeSessions();
    // Closed and not yet ended: input may still bring the session back once.
    ASSERT_TRUE(waitUntil([this] { return backend->session.state() == State::closed; }));
    EXPECT_FALSE(backend->session.failureReason().isEmpty());

    // However much input comes while the desktop asks, it asks once.
    for (int i = 0; i < 50; ++i) {
        // The first move reopens the question, and the ones after it find that question pending.
        backend->send({phoneEvent(InputType::move, 2, 0)});
    }
    ASSERT_TRUE(waitUntil([this] { return backend->session.state() == State::started; }));
    EXPECT_EQ(members(portal->calls()), (Lines{"CreateSession", "SelectDevices", "RequestClipboard", "Start"}));
    // The first of the two is the one from startBackend().
    EXPECT_EQ(portal->sessionsStarted(), 2);

    portal->clearCalls();
    // A second loss is final as far as input goes, or a desktop that keeps closing sessions would
    // keep getting dialogs.
    portal->closeSessions();
    ASSERT_TRUE(waitUntil([this] { return backend->session.state() == State::ended; }));
    backend->send({phoneEvent(InputType::move, 2, 0), phoneEvent(InputType::click)});
    EXPECT_EQ(backend->session.callsAwaitingReply(), 0U);
    EXPECT_EQ(backend->session.state(), State::ended);

    // The user's own request starts a session again.
    backend->session.start();
    ASSERT_TRUE(waitUntil([this] { return backend->session.state() == State::started; }));
}

TEST_F(PortalTest, APortalThatIsNotThereFailsWithTheBussReason)
{
    portal.reset();
    backend.emplace(*clientBus, 2, tokenPath(), "us");
    backend->session.start();
    ASSERT_TRUE(waitUntil([this] { return backend->session.state() != State::asking; }));
    EXPECT_EQ(backend->session.state(), State::failed);
    // CreateSession is the first call made, so it is the one the bus cannot deliver, and the
    // reason names it.
    EXPECT_TRUE(backend->session.failureReason().contains(QStringLiteral("CreateSession")))
        << backend->session.failureReason().toStdString();
}

TEST_F(PortalTest, TheVersionOnTheBusIsReadAndNoPortalReadsAsNone)
{
    portal->setVersion(1);
    EXPECT_EQ(readRemoteDesktopPortalVersion(*clientBus), 1U);
    portal->setVersion(2);
    EXPECT_EQ(readRemoteDesktopPortalVersion(*clientBus), 2U);
    portal.reset();
    // 0 is kept for "no portal", as the versions tested start at 1.
    EXPECT_EQ(readRemoteDesktopPortalVersion(*clientBus), 0U);
}

// ---- Input, through the dispatcher ----

struct CallsCase {
    const char *name;
    // The XKB layout decides which key and which modifier a character needs: "@" takes AltGr and Q
    // on "de".
    const char *layout;
    std::vector<InputEvent> phoneEvents;
    // The complete list in order, so an extra call fails the case as well.
    Lines calls;
};

void PrintTo(const CallsCase &value, std::ostream *out)
{
    *out << value.name;
}

class PortalCallsTest : public PortalTest, public ::testing::WithParamInterface<CallsCase> {};

TEST_P(PortalCallsTest, PhoneEventsBecomeTheseNotifyCalls)
{
    ASSERT_NO_FATAL_FAILURE(startBackend(2, GetParam().layout));
    // On a keymap that did not compile, the text cases would fail for a misleading reason.
    ASSERT_TRUE(backend->keymap.isValid());
    backend->send(GetParam().phoneEvents);
    // In subPointMoves, 1 0 is halved to 0.5 0 and sends nothing. The following 1 1 brings the sum
    // to 1 0.5, so 1 0 goes out and the 0.5 stays behind. Scrolling is not halved, but its sign is
    // turned: 0 15 leaves as 0 -15.
    EXPECT_EQ(notifications(), GetParam().calls);
}

INSTANTIATE_TEST_SUITE_P(
    Gestures, PortalCallsTest,
    ::testing::Values(
        CallsCase{"click",
                  "us",
                  {phoneEvent(InputType::click)},
                  {"NotifyPointerButton 272 1", "NotifyPointerButton 272 0"}},
        CallsCase{"rightClick",
                  "us",
                  {phoneEvent(InputType::rightClick)},
                  {"NotifyPointerButton 273 1", "NotifyPointerButton 273 0"}},
        CallsCase{"doubleClick",
                  "us",
                  {phoneEvent(InputType::doubleClick)},
                  {"NotifyPointerButton 272 1", "NotifyPointerButton 272 0", "NotifyPointerButton 272 1",
                   "NotifyPointerButton 272 0"}},
        // The phone's deltas count half.
        CallsCase{"drag",
                  "us",
                  {phoneEvent(InputType::dragStart), phoneEvent(InputType::move, 6, -2),
                   phoneEvent(InputType::move, 4, 10), phoneEvent(InputType::dragEnd)},
                  {"NotifyPointerButton 272 1", "NotifyPointerMotion 3 -1", "NotifyPointerMotion 2 5",
                   "NotifyPointerButton 272 0"}},
        // Half points wait for the next move, and a move of none sends
        // nothing; the click lands where the whole points went.
        CallsCase{"subPointMoves",
                  "us",
                  {phoneEvent(InputType::move, 1, 0), phoneEvent(InputType::move, 1, 1), phoneEvent(InputType::click)},
                  {"NotifyPointerMotion 1 0", "NotifyPointerButton 272 1", "NotifyPointerButton 272 0"}},
        // Smooth scrolling in pixels, the ends marked; no wheel steps on top.
        CallsCase{"scrollGesture",
                  "us",
                  {phoneEvent(InputType::scroll, 0, 15), phoneEvent(InputType::scroll, -4, 25),
                   phoneEvent(InputType::scrollEnd)},
                  {"NotifyPointerAxis 0 -15", "NotifyPointerAxis 4 -25", "NotifyPointerAxis {finish:true} 0 0"}},
        CallsCase{"shortcutWithModifiers",
                  "us",
                  {phoneEvent(InputType::cmdCopy)},
                  {"NotifyKeyboardKeycode 29 1", "NotifyKeyboardKeycode 46 1", "NotifyKeyboardKeycode 46 0",
                   "NotifyKeyboardKeycode 29 0"}},
        CallsCase{"textOnTheShiftLevel",
                  "us",
                  {typed("aA!")},
                  {"NotifyKeyboardKeycode 30 1", "NotifyKeyboardKeycode 30 0", "NotifyKeyboardKeycode 42 1",
                   "NotifyKeyboardKeycode 30 1", "NotifyKeyboardKeycode 30 0", "NotifyKeyboardKeycode 42 0",
                   "NotifyKeyboardKeycode 42 1", "NotifyKeyboardKeycode 2 1", "NotifyKeyboardKeycode 2 0",
                   "NotifyKeyboardKeycode 42 0"}},
        CallsCase{"textOnTheAltGrLevel",
                  "de",
                  {typed("@")},
                  {"NotifyKeyboardKeycode 100 1", "NotifyKeyboardKeycode 16 1", "NotifyKeyboardKeycode 16 0",
                   "NotifyKeyboardKeycode 100 0"}},
        // The stand-in, like the portal of Debian 12, shares no clipboard to
        // paste the "é" through, and half of the text would be worse than none.
        CallsCase{"textWithACharacterTheLayoutLacksWithNoClipboardToPasteThrough", "us", {typed("a\u00e9b")}, {}},
        CallsCase{"mediaKeys",
                  "us",
                  {phoneEvent(InputType::playPause), phoneEvent(InputType::next)},
                  {"NotifyKeyboardKeycode 164 1", "NotifyKeyboardKeycode 164 0", "NotifyKeyboardKeycode 163 1",
                   "NotifyKeyboardKeycode 163 0"}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(PortalTest, KeysWithModifierFlagsHoldThemAroundThePress)
{
    ASSERT_NO_FATAL_FAILURE(startBackend());
    namespace EventFlags = control::EventFlags;
    ASSERT_TRUE(
        backend->events.post(KeyboardEvent{control::VirtualKey::ansiC, true, EventFlags::shift | EventFlags::command}));
    ASSERT_TRUE(backend->events.post(
        KeyboardEvent{control::VirtualKey::ansiC, false, EventFlags::shift | EventFlags::command}));
    // Shift (42) and Meta (125) go down before C (46) and come up in reverse straight after its
    // press. The release carries the same flags but adds no modifier calls, so no modifier stays
    // down while the key is held.
    EXPECT_EQ(notifications(),
              (Lines{"NotifyKeyboardKeycode 42 1", "NotifyKeyboardKeycode 125 1", "NotifyKeyboardKeycode 46 1",
                     "NotifyKeyboardKeycode 125 0", "NotifyKeyboardKeycode 42 0", "NotifyKeyboardKeycode 46 0"}));
}

// Calls go out one at a time, so a phone that goes may leave some waiting:
// those are dropped, and only what went out is let go of. A release of a
// button whose press never went out would leave mutter counting it below
// zero, and the next click would not count.
TEST_F(PortalTest, ReleaseAllLetsGoOfWhatWentOutAndDropsWhatWaits)
{
    ASSERT_NO_FATAL_FAILURE(startBackend());
    // Out at once, as nothing else is; the button and the text wait behind it.
    ASSERT_TRUE(backend->events.post(KeyboardEvent{control::VirtualKey::option, true, 0}));
    ASSERT_TRUE(backend->events.post(MouseEvent{MouseEventType::leftMouseDown, Point{0, 0}}));
    ASSERT_TRUE(backend->events.post(control::TextEvent{QStringLiteral("ab")}));
    // Called before any reply has been handled, so only the option key has left the queue.
    backend->events.releaseAll();
    // Option is left Alt, code 56. The button and the text leave no trace, not even a release.
    EXPECT_EQ(notifications(), (Lines{"NotifyKeyboardKeycode 56 1", "NotifyKeyboardKeycode 56 0"}));

    ASSERT_TRUE(backend->events.post(MouseEvent{MouseEventType::leftMouseDown, Point{0, 0}}));
    // Makes sure the press really went out. Without the wait this would depend on how quickly the
    // queue moved.
    ASSERT_TRUE(backend->allAnswered());
    backend->events.releaseAll();
    EXPECT_EQ(notifications(), (Lines{"NotifyPointerButton 272 1", "NotifyPointerButton 272 0"}));
    backend->events.releaseAll();
    // Letting go also forgets what was held, so a second call finds nothing to release.
    EXPECT_EQ(notifications(), Lines{});
}

// Two phones, one leaving while both have calls waiting: only the leaving
// phone's are dropped, its held key comes up, and the other phone's input
// goes out whole and in order.
TEST_F(PortalTest, APhonesEndDropsOnlyTheCallsThatPhoneSent)
{
    ASSERT_NO_FATAL_FAILURE(startBackend());
    constexpr control::PhoneId leaving = 1;
    constexpr control::PhoneId staying = 2;
    // Out at once, as nothing else is; the rest waits behind it.
    ASSERT_TRUE(backend->events.post(KeyboardEvent{control::VirtualKey::option, true, 0}, leaving));
    ASSERT_TRUE(backend->events.post(control::TextEvent{QStringLiteral("ab")}, staying));
    ASSERT_TRUE(backend->events.post(MouseEvent{MouseEventType::leftMouseDown, Point{0, 0}}, leaving));
    ASSERT_TRUE(backend->events.post(control::TextEvent{QStringLiteral("c")}, staying));

    backend->events.endPhone(leaving);
    ASSERT_TRUE(waitUntil([this] { return backend->allAnswered(); }));
    EXPECT_EQ(notifications(),
              (Lines{"NotifyKeyboardKeycode 56 1", "NotifyKeyboardKeycode 30 1", "NotifyKeyboardKeycode 30 0",
                     "NotifyKeyboardKeycode 48 1", "NotifyKeyboardKeycode 48 0", "NotifyKeyboardKeycode 46 1",
                     "NotifyKeyboardKeycode 46 0", "NotifyKeyboardKeycode 56 0"}));
}

// How the calls still waiting are dropped: a phone's end drops that phone's,
// releaseAll everyone's.
struct WaitingDropCase {
    const char *name;
    std::function<void(control::EventServices &, control::PhoneId)> drop;
};

void PrintTo(const WaitingDropCase &value, std::ostream *out)
{
    *out << value.name;
}

class DroppedMotionTest : public PortalTest, public ::testing::WithParamInterface<WaitingDropCase> {};

// Motion that waits when it is dropped is never made, so the next move is
// reckoned from where the pointer really is.
TEST_P(DroppedMotionTest, LeavesTheTrackedPointerWhereTheDesktopsIs)
{
    ASSERT_NO_FATAL_FAILURE(startBackend());
    constexpr control::PhoneId leaving = 1;
    constexpr control::PhoneId staying = 2;
    // Out at once, as nothing else is; the motion waits behind it.
    ASSERT_TRUE(backend->events.post(KeyboardEvent{control::VirtualKey::option, true, 0}, leaving));
    ASSERT_TRUE(backend->events.post(MouseEvent{MouseEventType::mouseMoved, Point{200, 100}}, leaving));

    GetParam().drop(backend->events, leaving);
    ASSERT_TRUE(backend->events.post(MouseEvent{MouseEventType::mouseMoved, Point{50, 40}}, staying));
    ASSERT_TRUE(waitUntil([this] { return backend->allAnswered(); }));
    EXPECT_EQ(notifications(),
              (Lines{"NotifyKeyboardKeycode 56 1", "NotifyKeyboardKeycode 56 0", "NotifyPointerMotion 50 40"}));
}

INSTANTIATE_TEST_SUITE_P(
    Drops, DroppedMotionTest,
    ::testing::Values(WaitingDropCase{"thePhonesEnd", [](control::EventServices &events,
                                                         control::PhoneId phone) { events.endPhone(phone); }},
                      WaitingDropCase{"releaseAll",
                                      [](control::EventServices &events, control::PhoneId) { events.releaseAll(); }}),
    [](const ::testing::TestParamInfo<WaitingDropCase> &info) { return std::string(info.param.name); });

TEST_F(PortalTest, APointerPositionThatIsNoNumberIsRefusedAndTheTrackedOneKept)
{
    ASSERT_NO_FATAL_FAILURE(startBackend());
    // Posted directly and not by a phone, so the fraction is passed on as it is.
    ASSERT_TRUE(backend->events.post(MouseEvent{MouseEventType::mouseMoved, Point{10.25, -3}}));
    // If it were accepted, every later distance measured from this position would be no number
    // either.
    EXPECT_FALSE(backend->events.post(
        MouseEvent{MouseEventType::leftMouseDown, Point{std::numeric_limits<double>::quiet_NaN(), 1}}));
    EXPECT_EQ(backend->pointer.cursorLocation(), (Point{10.25, -3}));
    // Neither a motion nor a button press came of the refused event.
    EXPECT_EQ(notifications(), Lines{"NotifyPointerMotion 10.25 -3"});
}

// ---- Text the layout lacks, pasted through the shared clipboard ----

// The calls of a paste, one line each, in order: all of them, the input, and
// what the clipboard was asked. The text is written to the focused program
// while the rest of the chord is still going out, so the user's copy may be
// given back before the chord's last keys; what comes after the paste waits
// for both. Writing the text is left out: what the program pasted tells of it.
struct PasteCalls {
    Lines all;
    Lines input;
    Lines clipboard;

    // Whether the first `first` comes before the first `then`.
    bool inOrder(const std::string &first, const std::string &then) const
    {
        const auto firstAt = std::find(all.cbegin(), all.cend(), first);
        return firstAt != all.cend() && std::find(firstAt, all.cend(), then) != all.cend();
    }
};

PasteCalls pasteCalls(const QList<PortalCall> &calls)
{
    PasteCalls split;
    for (const PortalCall &call : calls) {
        const std::string line = describe(call).toStdString();
        if (call.member.startsWith(QLatin1String("Notify"))) {
            split.input.push_back(line);
        } else if (call.member == QLatin1String("SelectionRead") || call.member == QLatin1String("SetSelection")) {
            split.clipboard.push_back(line);
        } else {
            continue;
        }
        split.all.push_back(line);
    }
    return split;
}

const std::string offeredText = R"(Clipboard.SetSelection {mime_types:["text/plain;charset=utf-8","text/plain",)"
                                R"("UTF8_STRING","STRING","TEXT"]})";
const Lines pasteChord{"NotifyKeyboardKeycode 29 1", "NotifyKeyboardKeycode 47 1", "NotifyKeyboardKeycode 47 0",
                       "NotifyKeyboardKeycode 29 0"};
const Lines typedA{"NotifyKeyboardKeycode 30 1", "NotifyKeyboardKeycode 30 0"};
const Lines typedB{"NotifyKeyboardKeycode 48 1", "NotifyKeyboardKeycode 48 0"};
const Lines readTheUsersCopy{R"(Clipboard.SelectionRead "text/plain;charset=utf-8")",
                             R"(Clipboard.SelectionRead "text/html")"};

Lines joined(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines &part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

class PortalPasteTest : public PortalTest {
protected:
    // The user copied text and markup before the phone came.
    void startWithTheUsersCopy(std::chrono::milliseconds pasteTimeout = std::chrono::minutes(1))
    {
        portal->setClipboard(true);
        portal->copyByAnotherProgram(usersCopy);
        ASSERT_NO_FATAL_FAILURE(startBackend(2, "us", pasteTimeout));
    }

    // Once the focused program has read `pastes` texts in all, on a thread
    // of the desktop's own, and nothing waits any more.
    bool pasteOver(qsizetype pastes = 0)
    {
        return waitUntil([this, pastes] {
            return !backend->paste.isBusy() && backend->session.callsAwaitingReply() == 0
                   && portal->pasted().size() >= pastes;
        });
    }

    // What the focused program finds when the user pastes now.
    std::optional<QString> usersPaste()
    {
        const qsizetype before = portal->pasted().size();
        backend->send({phoneEvent(InputType::cmdPaste)});
        if (!waitUntil([&] { return portal->pasted().size() > before; }) || !backend->allAnswered()) {
            return std::nullopt;
        }
        return portal->pasted().constLast();
    }

    const quillfern::testing::StandInRemoteDesktopPortal::ClipboardContents usersCopy{
        {QStringLiteral("text/plain;charset=utf-8"), QByteArrayLiteral("mine")},
        {QStringLiteral("text/html"), QByteArrayLiteral("<b>mine</b>")}};
    const std::string usersTypes = R"(Clipboard.SetSelection {mime_types:["text/plain;charset=utf-8","text/html"]})";
};

// The keys before the characters go first and those after wait until the
// paste is over; the user's copy, every type of it, is read before the
// clipboard changes and put back after, and the next paste reuses it
// rather than reading what this session holds.
TEST_F(PortalPasteTest, TheRunTheLayoutLacksIsPastedBetweenItsKeysAndTheUsersCopyComesBack)
{
    ASSERT_NO_FATAL_FAILURE(startWithTheUsersCopy());
    backend->send({typed("a\u00e9\u4e2d\U0001F600b")});
    ASSERT_TRUE(pasteOver(1));
    EXPECT_EQ(portal->pasted(), QStringList{QStringLiteral("\u00e9\u4e2d\U0001F600")});
    PasteCalls calls = pasteCalls(portal->calls());
    EXPECT_EQ(calls.input, joined({typedA, pasteChord, typedB}));
    EXPECT_EQ(calls.clipboard, joined({readTheUsersCopy, {offeredText, usersTypes}}));
    EXPECT_TRUE(calls.inOrder(typedA.back(), readTheUsersCopy.front())) << ::testing::PrintToString(calls.all);
    EXPECT_TRUE(calls.inOrder(offeredText, pasteChord.front())) << ::testing::PrintToString(calls.all);
    EXPECT_TRUE(calls.inOrder(usersTypes, typedB.front())) << ::testing::PrintToString(calls.all);
    EXPECT_EQ(usersPaste(), QStringLiteral("mine"));

    portal->clearCalls();
    backend->send({typed("\u00fc")});
    ASSERT_TRUE(pasteOver(3));
    EXPECT_EQ(portal->pasted().constLast(), QStringLiteral("\u00fc"));
    calls = pasteCalls(portal->calls());
    EXPECT_EQ(calls.input, pasteChord);
    EXPECT_EQ(calls.clipboard, (Lines{offeredText, usersTypes}));
    EXPECT_EQ(usersPaste(), QStringLiteral("mine"));
}

// An empty clipboard is given back empty.
// One phone's text waits for its paste, and behind it another phone's
// release of a key it held; a third phone leaves meanwhile. The key goes up
// once, after the paste, as the phone that held it asked: a second release
// would leave mutter counting it below zero.
TEST_F(PortalPasteTest, APhoneLeavingDuringAnotherPhonesPasteLeavesItAndTheHeldBackInputWhole)
{
    constexpr control::PhoneId pasting = 1;
    constexpr control::PhoneId holding = 2;
    constexpr control::PhoneId leaving = 3;
    ASSERT_NO_FATAL_FAILURE(startWithTheUsersCopy());
    ASSERT_TRUE(backend->events.post(KeyboardEvent{control::VirtualKey::option, true, 0}, holding));
    ASSERT_TRUE(backend->events.post(control::TextEvent{QStringLiteral("\u00e9b")}, pasting));
    ASSERT_TRUE(backend->events.post(KeyboardEvent{control::VirtualKey::option, false, 0}, holding));
    ASSERT_TRUE(backend->events.post(control::TextEvent{QStringLiteral("a")}, leaving));
    ASSERT_TRUE(backend->paste.isBusy());

    backend->events.endPhone(leaving);
    ASSERT_TRUE(pasteOver(1));

    EXPECT_EQ(portal->pasted(), QStringList{QStringLiteral("\u00e9")});
    EXPECT_EQ(pasteCalls(portal->calls()).input,
              joined({{"NotifyKeyboardKeycode 56 1"}, pasteChord, typedB, {"NotifyKeyboardKeycode 56 0"}}));
}

// A phone leaves while it holds a key and another phone's text waits for its
// paste: the key comes up before the paste chord, which it would otherwise
// turn into another shortcut.
TEST_F(PortalPasteTest, APhoneLeavingDuringAnotherPhonesPasteLetsGoOfItsKeyBeforeTheChord)
{
    constexpr control::PhoneId pasting = 1;
    constexpr control::PhoneId leaving = 2;
    ASSERT_NO_FATAL_FAILURE(startWithTheUsersCopy());
    ASSERT_TRUE(backend->events.post(KeyboardEvent{control::VirtualKey::option, true, 0}, leaving));
    ASSERT_TRUE(backend->events.post(control::TextEvent{QStringLiteral("\u00e9b")}, pasting));
    ASSERT_TRUE(backend->paste.isBusy());

    backend->events.endPhone(leaving);
    ASSERT_TRUE(pasteOver(1));

    EXPECT_EQ(portal->pasted(), QStringList{QStringLiteral("\u00e9")});
    EXPECT_EQ(pasteCalls(portal->calls()).input,
              joined({{"NotifyKeyboardKeycode 56 1", "NotifyKeyboardKeycode 56 0"}, pasteChord, typedB}));
}

TEST_F(PortalPasteTest, AnEmptyClipboardIsEmptyAgainAfterThePaste)
{
    portal->setClipboard(true);
    ASSERT_NO_FATAL_FAILURE(startBackend());
    backend->send({typed("\u00e9")});
    ASSERT_TRUE(pasteOver(1));
    EXPECT_EQ(portal->pasted(), QStringList{QStringLiteral("\u00e9")});
    EXPECT_EQ(pasteCalls(portal->calls()).clipboard, (Lines{offeredText, "Clipboard.SetSelection"}));
    EXPECT_EQ(usersPaste(), QString());
}

// A copy that cannot be read would be lost under the paste: the characters
// are left out, and the keys around them still go.
TEST_F(PortalPasteTest, AUsersCopyThatCannotBeReadIsNotPastedOver)
{
    portal->setClipboard(true);
    portal->copyByAnotherProgram(usersCopy, false);
    ASSERT_NO_FATAL_FAILURE(startBackend());
    backend->send({typed("a\u00e9b")});
    ASSERT_TRUE(pasteOver());
    const PasteCalls calls = pasteCalls(portal->calls());
    EXPECT_EQ(calls.clipboard, (Lines{R"(Clipboard.SelectionRead "text/plain;charset=utf-8" -> FileNotFound)",
                                      R"(Clipboard.SelectionRead "text/html" -> FileNotFound)"}));
    EXPECT_EQ(calls.input, joined({typedA, typedB}));
    EXPECT_EQ(portal->pasted(), QStringList{});
}

// A focused program that takes no paste, or a phone that goes while the
// text is on the clipboard, must not leave the user's copy replaced.
TEST_F(PortalPasteTest, TheUsersCopyComesBackWhenNothingPastesOrThePhoneGoes)
{
    struct Case {
        const char *name;
        std::chrono::milliseconds pasteTimeout;
        bool phoneGoes;
    };
    for (const Case &each : {Case{"nothing pastes", std::chrono::milliseconds(100), false},
                             Case{"the phone goes", std::chrono::minutes(1), true}}) {
        SCOPED_TRACE(each.name);
        backend.reset();
        ASSERT_NO_FATAL_FAILURE(startWithTheUsersCopy(each.pasteTimeout));
        portal->setFocusedProgramPastes(false);
        backend->send({typed("\u00e9b")});
        ASSERT_TRUE(waitUntil([&] { return pasteCalls(portal->calls()).input.size() >= pasteChord.size(); }))
            << ::testing::PrintToString(pasteCalls(portal->calls()).all);
        if (each.phoneGoes) {
            backend->events.releaseAll();
        }
        ASSERT_TRUE(pasteOver());
        const PasteCalls calls = pasteCalls(portal->calls());
        EXPECT_EQ(calls.input, each.phoneGoes ? pasteChord : joined({pasteChord, typedB}));
        EXPECT_EQ(calls.clipboard, joined({readTheUsersCopy, {offeredText, usersTypes}}));
        EXPECT_TRUE(each.phoneGoes || calls.inOrder(usersTypes, typedB.front())) << ::testing::PrintToString(calls.all);
        portal->setFocusedProgramPastes(true);
        EXPECT_EQ(usersPaste(), QStringLiteral("mine"));
        portal->clearCalls();
    }
}

// The desktop closes the session while motion still waits, for the
// desktop's reply to what went before it or behind a paste: that motion is
// never made, so the next session reckons the next move from where the
// pointer really is.
TEST_F(PortalPasteTest, MotionWaitingWhenTheDesktopClosesTheSessionLeavesTheTrackedPointerWhereTheDesktopsIs)
{
    struct Case {
        const char *name;
        std::function<void(PortalBackend &, quillfern::testing::StandInRemoteDesktopPortal &)> holdUpMotion;
    };
    for (const Case &each :
         {Case{"waiting for the desktop's reply",
               [](PortalBackend &backend, quillfern::testing::StandInRemoteDesktopPortal &portal) {
                   portal.setNotifyDelay(std::chrono::milliseconds(500));
                   ASSERT_TRUE(backend.events.post(KeyboardEvent{control::VirtualKey::option, true, 0}));
               }},
          Case{"held back behind a paste",
               [](PortalBackend &backend, quillfern::testing::StandInRemoteDesktopPortal &portal) {
                   portal.setFocusedProgramPastes(false);
                   ASSERT_TRUE(backend.events.post(control::TextEvent{QStringLiteral("\u00e9")}));
               }}}) {
        SCOPED_TRACE(each.name);
        backend.reset();
        ASSERT_NO_FATAL_FAILURE(startWithTheUsersCopy());
        ASSERT_TRUE(backend->events.post(MouseEvent{MouseEventType::mouseMoved, Point{10, 10}}));
        ASSERT_TRUE(backend->allAnswered());
        ASSERT_NO_FATAL_FAILURE(each.holdUpMotion(*backend, *portal));
        ASSERT_TRUE(backend->events.post(MouseEvent{MouseEventType::mouseMoved, Point{200, 100}}));
        ASSERT_GT(backend->session.callsAwaitingReply() + (backend->paste.isBusy() ? 1 : 0), 0U);

        portal->closeSessions();
        ASSERT_TRUE(waitUntil([this] { return backend->session.state() == State::closed; }));
        portal->setNotifyDelay(std::chrono::milliseconds(0));
        portal->setFocusedProgramPastes(true);
        EXPECT_FALSE(backend->events.post(MouseEvent{MouseEventType::mouseMoved, Point{50, 40}}));
        ASSERT_TRUE(waitUntil([this] { return backend->session.state() == State::started; }));
        ASSERT_TRUE(backend->allAnswered());
        portal->clearCalls();

        ASSERT_TRUE(backend->events.post(MouseEvent{MouseEventType::mouseMoved, Point{50, 40}}));
        EXPECT_EQ(notifications(), Lines{"NotifyPointerMotion 40 30"});
    }
}

} // namespace
} // namespace quillfern::platform::portal
