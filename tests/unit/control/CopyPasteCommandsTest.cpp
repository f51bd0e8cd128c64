/*
 * Sends copy and paste input to a CommandDispatcher and checks the key chord it posts and the
 * replies it gives. A copy is answered later: the clipboard is read before the chord, then looked
 * at on a timer until its count moves or the time runs out. A paste is answered before handleEvent
 * returns. The dispatcher works on the recording doubles in the fixture's base, so a test changes
 * clipboard.count or advances the clock and then runs the event loop to let the watch notice.
 */
#include "ControlDoubles.h"
#include "EventDescription.h"
#include "WaitUntil.h"

#include "control/CommandDispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace quillfern::control {
namespace {

using protocol::InputEvent;
using protocol::InputType;
using protocol::PeerResponse;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::describe;

using namespace std::chrono_literals;
using quillfern::testing::waitUntil;

constexpr CopyPasteCommands::Timing quickTiming{5ms, 1s};

// Replies are compared whole, so a copy reply that filled one of the three empty fields would fail
// too.
const PeerResponse copied{QStringLiteral("copy"), true, std::nullopt, std::nullopt, std::nullopt};
const PeerResponse notCopied{QStringLiteral("copy"), false, std::nullopt, std::nullopt, std::nullopt};

// The doubles are a base class, so they are built before the dispatcher and destroyed after it.
class CopyPasteTest : public ::testing::Test, protected testing::RecordingServices {
protected:
    CopyPasteTest()
        : dispatcher(std::make_unique<CommandDispatcher>(
              commandServices(), responses, ShortcutProfile::linuxDesktop(QStringLiteral("GNOME")), quickTiming))
    {
    }

    void send(InputType type)
    {
        InputEvent e;
        e.type = type;
        dispatcher->handleEvent(e);
    }

    // Runs the event loop until `replies` replies arrived.
    void runUntilReplies(std::size_t replies)
    {
        // More replies than asked for also end the wait; the exact comparison that follows in the
        // tests catches a surplus.
        EXPECT_TRUE(waitUntil([&] { return responses.sent.size() >= replies; })) << responses.sent.size() << " replies";
    }

    // Runs the event loop until the clipboard was looked at `looks` more
    // times.
    void runForLooks(int looks)
    {
        // Counts from the reads so far: after a copy has made its first read, runForLooks(5) waits
        // until the total is 6.
        const int until = clipboard.reads + looks;
        ASSERT_TRUE(waitUntil([&] { return clipboard.reads >= until; }));
    }

    // Watches a copy, from a dispatcher of its own, that sees no change and
    // is refused, and runs the event loop until it is. A watch started
    // before it that still runs ticks first, so what it says comes before
    // that refusal.
    void runUntilALaterWatchIsRefused()
    {
        CommandDispatcher later(commandServices(), responses, ShortcutProfile::linuxDesktop(QStringLiteral("GNOME")),
                                quickTiming);
        InputEvent e;
        e.type = InputType::cmdCopy;
        later.handleEvent(e);
        // The clock moves only after the copy was handled, because the watch measures from its own
        // start.
        clock.advance(quickTiming.giveUpAfter);
        // Callers arrive without a refusal as the last reply, since an older one would end this
        // wait at once.
        ASSERT_TRUE(waitUntil([&] { return !responses.sent.empty() && responses.sent.back() == notCopied; }));
    }

    // Held by pointer so that a test can destroy it in the middle of a watch while the doubles
    // live on.
    std::unique_ptr<CommandDispatcher> dispatcher;
};

TEST_F(CopyPasteTest, ChangeBeforeTheFirstTickIsConfirmedAtTheFirstTick)
{
    send(InputType::cmdCopy);
    clipboard.count += 1;

    runUntilReplies(1);

    EXPECT_THAT(describe(events.posted),
                ElementsAre("key 59 down", "key 8 down 0x40000", "key 8 up 0x40000", "key 59 up"));
    EXPECT_THAT(responses.sent, ElementsAre(copied));
    // One read before the chord, one at the first tick.
    EXPECT_EQ(clipboard.reads, 2);
    runUntilALaterWatchIsRefused();
    EXPECT_THAT(responses.sent, ElementsAre(copied, notCopied)) << "the watch went on after its reply";
}

TEST_F(CopyPasteTest, ClipboardThatNeverChangesIsRefusedAtTheFirstLookPastTheDeadline)
{
    send(InputType::cmdCopy);

    // However many looks it takes, the clock decides.
    runForLooks(5);
    // At 999 ms two more looks must stay silent; one further millisecond reaches the full second,
    // which already counts as too late.
    clock.advance(quickTiming.giveUpAfter - 1ms);
    runForLooks(2);
    EXPECT_THAT(responses.sent, IsEmpty());

    clock.advance(1ms);
    runUntilReplies(1);
    EXPECT_THAT(responses.sent, ElementsAre(notCopied));
}

TEST_F(CopyPasteTest, AChangeAfterManyLooksIsStillConfirmedBeforeTheDeadline)
{
    send(InputType::cmdCopy);
    runForLooks(50);
    clipboard.count += 1;

    runUntilReplies(1);

    EXPECT_THAT(responses.sent, ElementsAre(copied));
}

TEST_F(CopyPasteTest, EachWatchCountsFromItsOwnStart)
{
    // No event loop runs between the two copies, so both watches are pending together. With a
    // change between them, the first started at the old count and sees a difference, while the
    // second started at the new count and is refused.
    struct Case {
        const char *name;
        bool changeBetween;
        std::vector<PeerResponse> expected;
    };
    const Case cases[] = {
        {"one change after both", false, {copied, copied}},
        {"one change between them", true, {copied, notCopied}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        responses.sent.clear();

        send(InputType::cmdCopy);
        if (c.changeBetween) {
            clipboard.count += 1;
        }
        send(InputType::cmdCopy);
        if (!c.changeBetween) {
            clipboard.count += 1;
        }
        // The deadline has passed before either watch looks, yet a changed count is still expected
        // to be confirmed, so the change takes precedence over the time.
        clock.advance(quickTiming.giveUpAfter);
        runUntilReplies(2);

        EXPECT_EQ(responses.sent, c.expected);
    }
}

TEST_F(CopyPasteTest, PasteRepliesWhetherTheClipboardHeldTextAfterTheChord)
{
    for (bool text : {false, true}) {
        SCOPED_TRACE(text);
        events.posted.clear();
        responses.sent.clear();
        clipboard.text = text;

        send(InputType::cmdPaste);

        EXPECT_THAT(describe(events.posted),
                    ElementsAre("key 59 down", "key 9 down 0x40000", "key 9 up 0x40000", "key 59 up"));
        EXPECT_THAT(responses.sent,
                    ElementsAre(PeerResponse{QStringLiteral("paste"), text, std::nullopt, std::nullopt, std::nullopt}));
    }
}

TEST_F(CopyPasteTest, WatchOfAListenerThatIsGoneSendsNothing)
{
    send(InputType::cmdCopy);
    dispatcher.reset();
    // This change would confirm the first copy if its watch were still alive. The later watch
    // starts from the new count, so its refusal is the only reply.
    clipboard.count += 1;

    runUntilALaterWatchIsRefused();

    EXPECT_THAT(responses.sent, ElementsAre(notCopied));
}

} // namespace
} // namespace quillfern::control
