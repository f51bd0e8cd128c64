#include "RequireFacility.h"
#include "RunningApp.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <unistd.h>

namespace quillfern::e2e {
namespace {

using namespace std::chrono_literals;

// Whatever the desktop, the log starts by saying which way input goes: the
// first thing to ask for in a report that the phone moves nothing.
class InputLineEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(!qEnvironmentVariableIsEmpty("DISPLAY"), "needs an X display (DISPLAY)");
    }

    // What the application says about input once it started in a session of
    // `sessionType`: every line from the one that names the way on.
    QStringList inputLines(const QString &sessionType)
    {
        app.setEnvironment(QStringLiteral("XDG_SESSION_TYPE"), sessionType);
        EXPECT_TRUE(app.start()) << app.output().toStdString();
        const auto said = [this] {
            const QString output = app.latestOutput();
            return output.contains(QStringLiteral("quillfern: input goes through"))
                   || output.contains(QStringLiteral("quillfern: no way to inject input"));
        };
        EXPECT_TRUE(quillfern::testing::waitUntil(said, 20s)) << app.output().toStdString();
        QStringList lines = app.latestOutput().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        while (!lines.isEmpty() && !lines.first().startsWith(QStringLiteral("quillfern: input goes through"))
               && !lines.first().startsWith(QStringLiteral("quillfern: no way to inject input"))) {
            lines.removeFirst();
        }
        return lines;
    }

    RunningApp app;
};

TEST_F(InputLineEndToEndTest, X11NamesTheDisplayAndWarnsOfNothing)
{
    const QStringList lines = inputLines(QStringLiteral("x11"));
    ASSERT_FALSE(lines.isEmpty()) << app.output().toStdString();
    EXPECT_EQ(lines.first(),
              QStringLiteral("quillfern: input goes through XTest on display ") + qEnvironmentVariable("DISPLAY"));
    EXPECT_EQ(app.output().count(QStringLiteral("input goes through")), 1) << app.output().toStdString();
    EXPECT_FALSE(app.output().contains(QStringLiteral("is not allowed"))) << app.output().toStdString();
}

// A Wayland session without a portal: through /dev/uinput where the udev
// rule opened it, else nothing, with the reason and the user's warning.
TEST_F(InputLineEndToEndTest, WaylandWithoutAPortalFallsBackToTheDevice)
{
    QTemporaryDir noBus;
    app.setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + noBus.filePath(QStringLiteral("bus")));
    // The toolkit stays on the test's X display all the same.
    app.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    const QStringList lines = inputLines(QStringLiteral("wayland"));
    ASSERT_FALSE(lines.isEmpty()) << app.output().toStdString();
    if (::access("/dev/uinput", W_OK) == 0) {
        EXPECT_EQ(lines.first(), QStringLiteral("quillfern: input goes through a virtual device, /dev/uinput"));
        return;
    }
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("quillfern: no way to inject input: ")))
        << lines.first().toStdString();
    EXPECT_TRUE(lines.first().contains(QStringLiteral("/dev/uinput"))) << lines.first().toStdString();
    ASSERT_GE(lines.size(), 2) << app.output().toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("quillfern: Input control is not allowed: ")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("remote-desktop portal"))) << lines[1].toStdString();
}

} // namespace
} // namespace quillfern::e2e
