#include "ControlDoubles.h"
#include "RequireFacility.h"
#include "SelectionOwner.h"
#include "WaitUntil.h"

#include "platform/linux/input/UnsharedClipboard.h"
#include "platform/linux/x11/ClipboardSelection.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <vector>

namespace quillfern::platform::x11::testing {
namespace {

using namespace std::chrono_literals;
using quillfern::testing::waitUntil;

// What a PNG file starts with; xclip offers the bytes under the type it is
// told, unread.
const QByteArray pngBytes = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");

// The watcher on the display under test (DISPLAY, Xvfb in the suites), and
// the programs that copy there: xclip, as a user's program would, and the
// test's own owner where the test needs to say exactly what it offers.
class ClipboardSelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X display (DISPLAY)");
        QUILLFERN_REQUIRE_FACILITY(!QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty(),
                                   "xclip is not installed");
        selection = std::make_unique<ClipboardSelection>(qgetenv("DISPLAY"));
        ASSERT_TRUE(selection->isWatching()) << selection->failureReason().toStdString();
    }

    void TearDown() override
    {
        for (const auto &owner : m_xclips) {
            owner->kill();
            owner->waitForFinished(10000);
        }
    }

    // Starts xclip, which owns the clipboard with `content` offered as
    // `target` until the test ends; xclip's own default target when empty.
    void copyWithXclip(const QByteArray &target, const QByteArray &content)
    {
        QStringList arguments{QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet"),
                              QStringLiteral("-i")};
        if (!target.isEmpty()) {
            arguments << QStringLiteral("-t") << QString::fromLatin1(target);
        }
        auto &owner = m_xclips.emplace_back(std::make_unique<QProcess>());
        owner->start(QStringLiteral("xclip"), arguments);
        ASSERT_TRUE(owner->waitForStarted());
        ASSERT_EQ(owner->write(content), content.size());
        owner->closeWriteChannel();
    }

    // Waits until the count passed `count`, then a moment longer, so that a
    // change counted twice shows; the count then.
    std::int64_t countAfterAChangeSince(std::int64_t count)
    {
        waitUntil([&] { return selection->changeCount() > count; });
        QTest::qWait(200);
        return selection->changeCount();
    }

    std::unique_ptr<ClipboardSelection> selection;

private:
    std::vector<std::unique_ptr<QProcess>> m_xclips;
};

TEST_F(ClipboardSelectionTest, ACopyByAnotherProgramCountsOnceAndHoldsText)
{
    const std::int64_t start = selection->changeCount();
    ASSERT_NO_FATAL_FAILURE(copyWithXclip({}, "copied"));

    EXPECT_EQ(countAfterAChangeSince(start), start + 1);
    EXPECT_TRUE(selection->hasText());
    // Asking changed nothing.
    EXPECT_EQ(selection->changeCount(), start + 1);
}

TEST_F(ClipboardSelectionTest, ACopyOfAnImageAloneIsAChangeWithoutText)
{
    ASSERT_NO_FATAL_FAILURE(copyWithXclip({}, "text first"));
    const std::int64_t afterText = countAfterAChangeSince(selection->changeCount());
    ASSERT_TRUE(selection->hasText());

    ASSERT_NO_FATAL_FAILURE(copyWithXclip("image/png", pngBytes));
    EXPECT_EQ(countAfterAChangeSince(afterText), afterText + 1);
    EXPECT_FALSE(selection->hasText());
}

TEST_F(ClipboardSelectionTest, TheSameProgramCopyingAgainCountsAgainAndOnlyItsTargetsAreRead)
{
    SelectionOwner owner({{"TARGETS", "TIMESTAMP", "UTF8_STRING", "text/plain;charset=utf-8"}});
    ASSERT_TRUE(owner.isConnected());
    const std::int64_t start = selection->changeCount();
    ASSERT_TRUE(owner.takeSelection());
    const std::int64_t afterFirst = countAfterAChangeSince(start);
    EXPECT_EQ(afterFirst, start + 1);
    EXPECT_TRUE(selection->hasText());

    // The same window takes the selection again, as for a second copy.
    ASSERT_TRUE(owner.takeSelection());
    EXPECT_EQ(countAfterAChangeSince(afterFirst), start + 2);
    EXPECT_TRUE(selection->hasText());

    EXPECT_EQ(owner.askedFor(), (QByteArrayList{"TARGETS", "TARGETS"}));
}

// Text under any of the names X programs give it, and the list a Wayland
// desktop's Xwayland gives for a copied picture: mutter adds TARGETS and
// TIMESTAMP to the copy's own types.
TEST_F(ClipboardSelectionTest, TextIsKnownByEveryNameItGoesBy)
{
    struct Case {
        QByteArrayList targets;
        bool hasText;
    };
    const Case cases[] = {
        {{"TARGETS", "UTF8_STRING"}, true},
        {{"TARGETS", "STRING"}, true},
        {{"TARGETS", "TEXT"}, true},
        {{"TARGETS", "COMPOUND_TEXT"}, true},
        {{"text/plain"}, true},
        {{"text/plain;charset=utf-8", "TARGETS", "TIMESTAMP"}, true},
        {{"image/png", "TARGETS", "TIMESTAMP"}, false},
        {{"text/html", "text/uri-list", "TARGETS"}, false},
        {{}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.targets.join(' ').toStdString());
        SelectionOwner owner({c.targets});
        ASSERT_TRUE(owner.takeSelection());
        EXPECT_EQ(selection->hasText(), c.hasText);
    }
}

// An owner that answers too late is given up on, and its late answer is not
// taken for the next owner's.
TEST_F(ClipboardSelectionTest, AnAnswerThatComesTooLateIsNotTakenForTheNextOwners)
{
    selection = std::make_unique<ClipboardSelection>(qgetenv("DISPLAY"), 1000ms);
    // Asked at 0 s, the slow owner answers at 1.5 s, while the question to
    // the next owner, asked at 1 s, waits for the answer that owner gives at
    // 1.8 s.
    SelectionOwner slowWithAPicture({{"TARGETS", "image/png"}, 1500ms});
    SelectionOwner slowerWithText({{"TARGETS", "UTF8_STRING"}, 800ms});
    ASSERT_TRUE(slowWithAPicture.takeSelection());
    QElapsedTimer asked;
    asked.start();
    EXPECT_FALSE(selection->hasText());
    EXPECT_GE(asked.elapsed(), 1000);

    ASSERT_TRUE(slowerWithText.takeSelection());
    EXPECT_TRUE(selection->hasText());
    EXPECT_EQ(slowerWithText.askedFor(), QByteArrayList{"TARGETS"});
}

TEST_F(ClipboardSelectionTest, ASelectionThatNobodyOwnsHoldsNoText)
{
    {
        SelectionOwner owner({{"TARGETS", "UTF8_STRING"}});
        ASSERT_TRUE(owner.takeSelection());
        ASSERT_TRUE(selection->hasText());
    }
    // The owner's window went with its connection.
    EXPECT_FALSE(selection->hasText());
}

TEST_F(ClipboardSelectionTest, XvfbIsNoXwayland)
{
    EXPECT_FALSE(selection->isXwayland());
}

// Without an X server to watch, the watcher sees nothing and says why, and
// the clipboard of a Wayland session is the toolkit's view, as it was before
// there was a watcher.
TEST(ClipboardSelectionWithoutADisplayTest, WatchesNothingAndTheToolkitsViewServes)
{
    int unused = 50;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused))) {
        ++unused;
    }
    const QByteArray noServer = ":" + QByteArray::number(unused);
    for (const QByteArray &displayName : {QByteArray(), noServer}) {
        SCOPED_TRACE(displayName.isEmpty() ? "DISPLAY unset" : "DISPLAY=" + displayName.toStdString());
        ClipboardSelection selection(displayName);
        EXPECT_FALSE(selection.isWatching());
        EXPECT_FALSE(selection.failureReason().isEmpty());
        EXPECT_FALSE(selection.isXwayland());
        EXPECT_EQ(selection.changeCount(), 0);
        EXPECT_FALSE(selection.hasText());

        control::testing::ScriptedClipboard toolkit;
        UnsharedClipboard clipboard(toolkit, QByteArray(), displayName);
        clipboard.watchDesktop();
        EXPECT_FALSE(clipboard.watchesDesktop());
        toolkit.count = 3;
        toolkit.text = true;
        EXPECT_EQ(clipboard.changeCount(), 3);
        EXPECT_TRUE(clipboard.hasText());
        toolkit.count = 4;
        toolkit.text = false;
        EXPECT_EQ(clipboard.changeCount(), 4);
        EXPECT_FALSE(clipboard.hasText());
    }
}

// An X server that goes away (Xwayland may end before the desktop does)
// leaves a watcher that says so, keeps its count and finds no text, and the
// process lives on.
TEST(ClipboardSelectionOfAServerThatEndsTest, StopsWatchingAndKeepsItsCount)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    QUILLFERN_REQUIRE_FACILITY(!xvfb.isEmpty(), "Xvfb is not installed");
    int number = 150;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number))
           || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
        ++number;
    }
    const QByteArray displayName = ":" + QByteArray::number(number);
    QProcess server;
    server.start(xvfb, {QString::fromLatin1(displayName), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(server.waitForStarted());
    std::unique_ptr<ClipboardSelection> selection;
    ASSERT_TRUE(waitUntil([&] {
        selection = std::make_unique<ClipboardSelection>(displayName);
        return selection->isWatching();
    })) << selection->failureReason().toStdString();

    {
        SelectionOwner owner({{"TARGETS", "UTF8_STRING"}}, displayName);
        ASSERT_TRUE(owner.takeSelection());
        ASSERT_TRUE(waitUntil([&] { return selection->changeCount() == 1; }));
        ASSERT_TRUE(selection->hasText());
        server.terminate();
        ASSERT_TRUE(server.waitForFinished(10000));
    }
    EXPECT_TRUE(waitUntil([&] { return !selection->isWatching(); }));
    EXPECT_FALSE(selection->hasText());
    EXPECT_EQ(selection->changeCount(), 1);
    EXPECT_FALSE(selection->failureReason().isEmpty());
}

// DISPLAY may lead to an X server that is not the Wayland desktop's own
// (here the suites' Xvfb): its clipboard says nothing of Wayland's.
TEST(UnsharedClipboardTest, AnXServerThatIsNoXwaylandIsLeftAlone)
{
    QUILLFERN_REQUIRE_FACILITY(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X display (DISPLAY)");
    control::testing::ScriptedClipboard toolkit;
    toolkit.count = 0;
    toolkit.text = false;
    UnsharedClipboard clipboard(toolkit, QByteArray(), qgetenv("DISPLAY"));
    clipboard.watchDesktop();
    EXPECT_FALSE(clipboard.watchesDesktop());

    SelectionOwner owner({{"TARGETS", "UTF8_STRING"}});
    ASSERT_TRUE(owner.takeSelection());
    QTest::qWait(200);
    EXPECT_EQ(clipboard.changeCount(), 0);
    EXPECT_FALSE(clipboard.hasText());
    EXPECT_TRUE(owner.askedFor().isEmpty());
}

} // namespace
} // namespace quillfern::platform::x11::testing
