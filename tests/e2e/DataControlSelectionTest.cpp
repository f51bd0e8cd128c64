#include "RequireFacility.h"
#include "WaitUntil.h"
#include "WaylandDesktop.h"

#include "platform/linux/wayland/DataControlSelection.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace quillfern::e2e {
namespace {

using platform::wayland::DataControlSelection;
using quillfern::testing::waitUntil;
using namespace std::chrono_literals;

class DataControlSelectionTest : public ::testing::Test {
protected:
    void startDesktop(WaylandDesktopKind kind)
    {
        if (const auto without = releaseWithout(kind)) {
            // Not a missing facility: this release has no such desktop.
            GTEST_SKIP() << without->toStdString();
        }
        desktop = std::make_unique<WaylandDesktop>(kind);
        QString failure;
        const bool started = desktop->start(&failure);
        QUILLFERN_REQUIRE_FACILITY(started, "a headless " + desktopName(kind).toStdString()
                                                + " desktop: " + failure.toStdString());
    }

    QByteArray socket() const { return desktop->socketPath().toLocal8Bit(); }

    // A copy made as a clipboard manager makes it, with no window and no
    // focus; wl-copy stays behind to serve it until the next one.
    void copy(const QStringList &arguments, const QByteArray &contents = {})
    {
        QProcess wlCopy;
        wlCopy.setProcessEnvironment(desktop->clientEnvironment());
        wlCopy.start(QStringLiteral("wl-copy"), arguments);
        ASSERT_TRUE(wlCopy.waitForStarted());
        wlCopy.write(contents);
        wlCopy.closeWriteChannel();
        ASSERT_TRUE(wlCopy.waitForFinished(10000));
        ASSERT_EQ(wlCopy.exitCode(), 0) << wlCopy.readAllStandardError().toStdString();
    }

    std::unique_ptr<WaylandDesktop> desktop;
};

// kwin offers the wlr protocol to any client: every selection after the one
// of the moment counts once, its types say whether it is text, and a
// compositor that ends leaves a watch that says so and keeps its count.
TEST_F(DataControlSelectionTest, OnPlasmaEveryNewSelectionCountsOnceAndSaysWhetherItIsText)
{
    QUILLFERN_REQUIRE_FACILITY(!QStandardPaths::findExecutable(QStringLiteral("wl-copy")).isEmpty(),
                               "wl-copy is not installed (Debian: wl-clipboard)");
    ASSERT_NO_FATAL_FAILURE(startDesktop(WaylandDesktopKind::plasma));
    if (IsSkipped()) {
        return;
    }
    ASSERT_NO_FATAL_FAILURE(copy({QStringLiteral("copied before the watch")}));

    DataControlSelection selection(socket());
    ASSERT_TRUE(selection.isWatching()) << selection.failureReason().toStdString();
    EXPECT_EQ(selection.protocol(), "zwlr_data_control_manager_v1");
    EXPECT_EQ(selection.changeCount(), 0);
    EXPECT_TRUE(selection.hasText());

    struct Copy {
        const char *what;
        QStringList arguments;
        QByteArray contents;
        bool text;
    };
    const Copy copies[] = {
        {"text", {QStringLiteral("q")}, {}, true},
        {"the same text again", {QStringLiteral("q")}, {}, true},
        {"an image",
         {QStringLiteral("--type"), QStringLiteral("image/png")},
         QByteArray("\x89PNG\r\n\x1a\n", 8),
         false},
        {"nothing: the clipboard cleared", {QStringLiteral("--clear")}, {}, false},
    };
    std::int64_t expected = 0;
    for (const Copy &copied : copies) {
        SCOPED_TRACE(copied.what);
        ASSERT_NO_FATAL_FAILURE(copy(copied.arguments, copied.contents));
        ++expected;
        EXPECT_TRUE(waitUntil([&] { return selection.changeCount() >= expected; }, 10s));
        EXPECT_EQ(selection.changeCount(), expected);
        EXPECT_EQ(selection.hasText(), copied.text);
    }

    ASSERT_NO_FATAL_FAILURE(copy({QStringLiteral("q")}));
    ASSERT_TRUE(waitUntil([&] { return selection.hasText(); }, 10s));
    const std::int64_t seen = selection.changeCount();
    desktop.reset();
    EXPECT_TRUE(waitUntil([&] { return !selection.isWatching(); }, 10s));
    EXPECT_FALSE(selection.hasText());
    EXPECT_EQ(selection.changeCount(), seen);
    EXPECT_FALSE(selection.failureReason().isEmpty());
}

// mutter offers no data control: the watch says so, and the clipboard's other
// roads serve instead.
TEST_F(DataControlSelectionTest, OnGnomeNothingIsWatchedAndTheReasonSaysWhy)
{
    ASSERT_NO_FATAL_FAILURE(startDesktop(WaylandDesktopKind::gnome));
    if (IsSkipped()) {
        return;
    }
    DataControlSelection selection(socket());
    EXPECT_FALSE(selection.isWatching());
    EXPECT_EQ(selection.failureReason(), QStringLiteral("the compositor offers no data control"));
    EXPECT_EQ(selection.changeCount(), 0);
    EXPECT_FALSE(selection.hasText());
}

} // namespace
} // namespace quillfern::e2e
