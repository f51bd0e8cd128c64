#include "ControlDoubles.h"
#include "RequireFacility.h"
#include "WaitUntil.h"

#include "control/CommandDispatcher.h"
#include "platform/linux/clipboard/QtClipboard.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <functional>
#include <memory>
#include <vector>

namespace quillfern::platform::clipboard {
namespace {

using namespace std::chrono_literals;
using quillfern::testing::waitUntil;

QByteArray tinyPng()
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    EXPECT_TRUE(buffer.open(QIODevice::WriteOnly));
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return png;
}

// The clipboard of the display under test, changed by xclip as another
// program would.
class ClipboardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(QGuiApplication::platformName() == QLatin1String("xcb"),
                                   "no X display for the clipboard");
        QUILLFERN_REQUIRE_FACILITY(!QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty(),
                                   "xclip is not installed");
        clipboard = std::make_unique<QtClipboard>(*QGuiApplication::clipboard());
    }

    void TearDown() override
    {
        // An owner ends by itself when the next one takes the clipboard, so
        // only the last one is left to stop. Its end is a change too, which
        // must not reach a later test of this process as that test's change.
        const std::int64_t beforeEnd = clipboard ? clipboard->changeCount() : 0;
        bool ownerEnded = false;
        for (const auto &owner : m_owners) {
            if (owner->state() != QProcess::NotRunning) {
                owner->kill();
                EXPECT_TRUE(owner->waitForFinished(10000));
                ownerEnded = true;
            }
        }
        if (ownerEnded) {
            EXPECT_TRUE(changedSince(beforeEnd));
        }
    }

    // Starts xclip, which owns the clipboard with `content` offered as
    // `target` until the test ends; xclip's own default target when empty.
    void offer(const QByteArray &target, const QByteArray &content)
    {
        QStringList arguments{QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet"),
                              QStringLiteral("-i")};
        if (!target.isEmpty()) {
            arguments << QStringLiteral("-t") << QString::fromLatin1(target);
        }
        auto &owner = m_owners.emplace_back(std::make_unique<QProcess>());
        owner->start(QStringLiteral("xclip"), arguments);
        ASSERT_TRUE(owner->waitForStarted());
        ASSERT_EQ(owner->write(content), content.size());
        owner->closeWriteChannel();
    }

    // Waits until the count passed `count`; false when it did not in time.
    bool changedSince(std::int64_t count)
    {
        return waitUntil([&] { return clipboard->changeCount() > count; });
    }

    std::unique_ptr<QtClipboard> clipboard;

private:
    std::vector<std::unique_ptr<QProcess>> m_owners;
};

TEST_F(ClipboardTest, EveryChangeByAnotherProgramIsCounted)
{
    const std::int64_t start = clipboard->changeCount();
    offer({}, "first");
    ASSERT_TRUE(changedSince(start));

    const std::int64_t afterFirst = clipboard->changeCount();
    offer({}, "second");
    EXPECT_TRUE(changedSince(afterFirst));
}

TEST_F(ClipboardTest, HasTextWhenTheOwnerOffersPlainTextInAnyForm)
{
    struct Case {
        QByteArray target;
        QByteArray content;
        bool hasText;
    };
    // Each answer differs from the one before, so an answer that lags a
    // change behind shows.
    const Case cases[] = {
        {{}, "plain", true},
        {"image/png", tinyPng(), false},
        {"text/plain;charset=utf-8", "with charset", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.isEmpty() ? "xclip's default" : c.target.toStdString());
        const std::int64_t before = clipboard->changeCount();
        offer(c.target, c.content);
        ASSERT_TRUE(changedSince(before));

        EXPECT_EQ(clipboard->hasText(), c.hasText);
    }
}

TEST_F(ClipboardTest, ACopyWatchConfirmsOnlyAChangeMadeDuringIt)
{
    // The doubles' clock stands still, so a slow xclip still makes it; the
    // watch gives up only when the test moves the clock past its deadline.
    const control::CopyPasteCommands::Timing timing{10ms, 1s};
    struct Case {
        const char *what;
        bool changeDuringWatch;
    };
    const Case cases[] = {
        {"xclip copies", true},
        {"nothing copies", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        control::testing::RecordingServices doubles;
        control::CommandDispatcher dispatcher(doubles.commandServices(*clipboard), doubles.responses,
                                              control::ShortcutProfile::linuxDesktop(QStringLiteral("GNOME")), timing);

        protocol::InputEvent copy;
        copy.type = protocol::InputType::cmdCopy;
        dispatcher.handleEvent(copy);
        if (c.changeDuringWatch) {
            offer({}, "copied");
        } else {
            doubles.clock.advance(timing.giveUpAfter);
        }

        ASSERT_TRUE(waitUntil([&] { return !doubles.responses.sent.empty(); }));
        ASSERT_EQ(doubles.responses.sent.size(), 1u);
        EXPECT_EQ(doubles.responses.sent[0].action, QStringLiteral("copy"));
        EXPECT_EQ(doubles.responses.sent[0].success, c.changeDuringWatch);
    }
}

} // namespace
} // namespace quillfern::platform::clipboard
