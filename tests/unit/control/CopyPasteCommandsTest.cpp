#include "ControlDoubles.h"
#include "EventDescription.h"

#include "control/CommandDispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

namespace quillfern::control {
namespace {

using protocol::InputEvent;
using protocol::InputType;
using protocol::PeerResponse;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::describe;

constexpr CopyPasteCommands::Timing quickTiming{std::chrono::milliseconds(5), 20};

const PeerResponse copied{QStringLiteral("copy"), true, std::nullopt, std::nullopt, std::nullopt};
const PeerResponse notCopied{QStringLiteral("copy"), false, std::nullopt, std::nullopt, std::nullopt};

class CopyPasteTest : public ::testing::Test, protected testing::RecordingServices {
protected:
    CopyPasteTest()
        : dispatcher(std::make_unique<CommandDispatcher>(commandServices(), responses,
                                                         ShortcutProfile::linuxDesktop(QStringLiteral("GNOME")), quickTiming))
    {
    }

    void send(InputType type)
    {
        InputEvent e;
        e.type = type;
        dispatcher->handleEvent(e);
    }

    // Runs the event loop until `replies` replies arrived, or a generous
    // deadline passed; then a little longer, so that a watch that goes on
    // ticking is caught.
    void runUntilReplies(std::size_t replies)
    {
        QElapsedTimer clock;
        clock.start();
        while (responses.sent.size() < replies && clock.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        }
        settle();
    }

    void settle()
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 200) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    std::unique_ptr<CommandDispatcher> dispatcher;
};

TEST_F(CopyPasteTest, ChangeBeforeTheFirstTickIsConfirmedAtTheFirstTick)
{
    send(InputType::cmdCopy);
    clipboard.count += 1;

    runUntilReplies(1);

    EXPECT_THAT(describe(events.posted), ElementsAre("key 59 down", "key 8 down 0x40000", "key 8 up 0x40000", "key 59 up"));
    EXPECT_THAT(responses.sent, ElementsAre(copied));
    // One read before the chord, one at the first tick.
    EXPECT_EQ(clipboard.reads, 2);
}

TEST_F(CopyPasteTest, ClipboardThatNeverChangesIsRefusedAfterTheLastTick)
{
    send(InputType::cmdCopy);

    runUntilReplies(1);

    EXPECT_THAT(responses.sent, ElementsAre(notCopied));
    EXPECT_EQ(clipboard.reads, 1 + quickTiming.maxTicks);
}

TEST_F(CopyPasteTest, EachWatchCountsFromItsOwnStart)
{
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

        EXPECT_THAT(describe(events.posted), ElementsAre("key 59 down", "key 9 down 0x40000", "key 9 up 0x40000", "key 59 up"));
        EXPECT_THAT(responses.sent, ElementsAre(PeerResponse{QStringLiteral("paste"), text, std::nullopt, std::nullopt, std::nullopt}));
    }
}

TEST_F(CopyPasteTest, WatchOfAListenerThatIsGoneSendsNothing)
{
    send(InputType::cmdCopy);
    dispatcher.reset();
    clipboard.count += 1;

    settle();

    EXPECT_THAT(responses.sent, IsEmpty());
}

} // namespace
} // namespace quillfern::control
