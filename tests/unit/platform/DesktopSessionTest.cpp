/*
 * Checks how a session's display settings are read and how the lack of a usable display server is
 * put into words. In the table, environment variables go through readDisplaySettings, and
 * missingDesktop then asks fake probes about the servers, so these cases need no display of their
 * own. A second test feeds command-line arguments to the same reader. The last test turns to the
 * real probes, with a temporary file, a free display number and, where there is one, the machine's
 * own X display.
 */
#include "RequireFacility.h"
#include "platform/linux/session/DesktopSession.h"
#include "platform/linux/session/DisplayServerProbes.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <set>
#include <vector>

namespace quillfern::platform {
namespace {

struct Variable {
    const char *name;
    const char *value;
};

// One row of the table: what the session sets, which servers the fake probes pretend to find, and
// the exact message expected.
struct SessionCase {
    const char *name;
    std::vector<Variable> environment;
    // The X displays whose server answers, and the sockets that exist.
    std::set<QString> answeringDisplays;
    std::set<QString> sockets;
    // Empty: a window can be shown.
    const char *missing;
};

class DesktopSessionCheck : public ::testing::TestWithParam<SessionCase> {};

TEST_P(DesktopSessionCheck, NamesWhatTheChosenPlatformLacks)
{
    const SessionCase &c = GetParam();
    QProcessEnvironment environment;
    for (const Variable &variable : c.environment) {
        environment.insert(QString::fromLatin1(variable.name), QString::fromLatin1(variable.value));
    }
    // The fakes match whole strings: with only ":0" answering, a probe for ":57" is false. They
    // hold c by reference, which works because the parameter outlives the test body.
    const DisplayServerProbes probes{
        [&c](const QString &display) { return c.answeringDisplays.contains(display); },
        [&c](const QString &path) { return c.sockets.contains(path); },
    };
    // The argument list holds just the program name, so no -platform or -display option interferes
    // with the row's environment. An empty expected text equals a null QString too, since Qt
    // compares the two as equal.
    EXPECT_EQ(missingDesktop(readDisplaySettings(environment, {QStringLiteral("quillfern")}), probes),
              QString::fromUtf8(c.missing));
}

// A bare WAYLAND_DISPLAY such as wayland-1 is looked up in this folder, as
// /run/user/1000/wayland-1, while an absolute one such as /tmp/compositor is taken as it stands.
const char *const runtime = "/run/user/1000";

// Without QT_QPA_PLATFORM one server that answers is enough, and when both fail the message gives
// the Wayland reason before the X one. With it, only the listed platforms count: "wayland;xcb"
// finds no wayland-0 socket but passes because :0 answers, whereas "wayland" alone fails with the
// same display. The last argument turns the row's name into part of the test name, so names must
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Sessions, DesktopSessionCheck,
    ::testing::Values(
        SessionCase{"Nothing", {}, {}, {}, "needs a desktop session, but neither DISPLAY nor WAYLAND_DISPLAY is set"},
        SessionCase{"X11", {{"DISPLAY", ":0"}}, {":0"}, {}, ""},
        SessionCase{"X11ServerGone",
                    {{"DISPLAY", ":57"}},
                    {":0"},
                    {},
                    "needs a desktop session, but no X server answers at DISPLAY=:57"},
        SessionCase{"Wayland",
                    {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", runtime}},
                    {},
                    {"/run/user/1000/wayland-1"},
                    ""},
        SessionCase{"WaylandSocketGone",
                    {{"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", runtime}},
                    {},
                    {"/run/user/1000/wayland-0"},
                    "needs a desktop session, but no Wayland compositor listens at WAYLAND_DISPLAY=wayland-9 "
                    "(/run/user/1000/wayland-9 does not exist)"},
        SessionCase{"WaylandByPath", {{"WAYLAND_DISPLAY", "/tmp/compositor"}}, {}, {"/tmp/compositor"}, ""},
        SessionCase{"WaylandWithoutRuntimeFolder",
                    {{"WAYLAND_DISPLAY", "wayland-0"}},
                    {},
                    {"/run/user/1000/wayland-0"},
                    "needs a desktop session, but XDG_RUNTIME_DIR is not set, so WAYLAND_DISPLAY=wayland-0 names no "
                    "socket"},
        // Xwayland stands in when the compositor's socket is gone.
        SessionCase{"WaylandGoneButXAnswers",
                    {{"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", runtime}, {"DISPLAY", ":0"}},
                    {":0"},
                    {},
                    ""},
        SessionCase{"BothGone",
                    {{"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", runtime}, {"DISPLAY", ":57"}},
                    {},
                    {},
                    "needs a desktop session, but no Wayland compositor listens at WAYLAND_DISPLAY=wayland-9 "
                    "(/run/user/1000/wayland-9 does not exist), and no X server answers at DISPLAY=:57"},
        // Platforms that draw without a server need nothing.
        SessionCase{"Offscreen", {{"QT_QPA_PLATFORM", "offscreen"}}, {}, {}, ""},
        SessionCase{"MinimalWithSize", {{"QT_QPA_PLATFORM", "minimal:size=800x600"}}, {}, {}, ""},
        // An explicit platform is checked alone, whatever else the session offers.
        SessionCase{"XcbWithoutDisplay",
                    {{"QT_QPA_PLATFORM", "xcb"}, {"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", runtime}},
                    {},
                    {"/run/user/1000/wayland-1"},
                    "needs a desktop session, but DISPLAY is not set (QT_QPA_PLATFORM=xcb)"},
        SessionCase{"XcbServerGone",
                    {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":57"}},
                    {},
                    {},
                    "needs a desktop session, but no X server answers at DISPLAY=:57 (QT_QPA_PLATFORM=xcb)"},
        SessionCase{"WaylandOnlyWithX",
                    {{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", runtime}},
                    {":0"},
                    {},
                    "needs a desktop session, but WAYLAND_DISPLAY is not set and /run/user/1000/wayland-0 does not "
                    "exist (QT_QPA_PLATFORM=wayland)"},
        // libwayland's own default socket.
        SessionCase{"WaylandDefaultSocket",
                    {{"QT_QPA_PLATFORM", "wayland-egl"}, {"XDG_RUNTIME_DIR", runtime}},
                    {},
                    {"/run/user/1000/wayland-0"},
                    ""},
        SessionCase{"FallbackAnswers",
                    {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", runtime}},
                    {":0"},
                    {},
                    ""}),
    [](const auto &info) { return std::string(info.param.name); });

// The rows share one environment, xcb on :0, so a field that differs from it can come only from
// the arguments.
TEST(DisplaySettings, CommandLineWinsOverTheEnvironment)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    const struct {
        QStringList arguments;
        // Plugin parameters are cut off here, so "wayland;xcb:x=1" gives wayland and xcb, in the
        // order asked.
        QStringList platforms;
        // Keeps the request in full, parameters included, and writes --platform with one dash.
        QString askedBy;
        QString display;
    } cases[] = {
        {{"quillfern"}, {"xcb"}, "QT_QPA_PLATFORM=xcb", ":0"},
        {{"quillfern", "-platform", "offscreen"}, {"offscreen"}, "-platform offscreen", ":0"},
        {{"quillfern", "--platform", "wayland;xcb:x=1"}, {"wayland", "xcb"}, "-platform wayland;xcb:x=1", ":0"},
        {{"quillfern", "-display", ":3"}, {"xcb"}, "QT_QPA_PLATFORM=xcb", ":3"},
        // An option without its value is the toolkit's to refuse.
        {{"quillfern", "-display"}, {"xcb"}, "QT_QPA_PLATFORM=xcb", ":0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const DisplaySettings settings = readDisplaySettings(environment, c.arguments);
        EXPECT_EQ(settings.platforms, c.platforms);
        EXPECT_EQ(settings.platformsAskedBy, c.askedBy);
        EXPECT_EQ(settings.x11Display, c.display);
    }
}

TEST(DisplayServerProbes, AskTheMachine)
{
    const DisplayServerProbes probes = systemDisplayServerProbes();
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("wayland-1"));
    EXPECT_FALSE(probes.socketExists(socket));
    // An ordinary file will do, because the probe is expected to ask just whether the path exists.
    QFile file(socket);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(probes.socketExists(socket));

    // A display number no server holds.
    int unused = 150;
    // An X server on display :150 normally keeps its socket at /tmp/.X11-unix/X150, so the first
    // number without such a file is taken as free.
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused))) {
        ++unused;
    }
    EXPECT_FALSE(probes.x11ServerAnswers(QStringLiteral(":%1").arg(unused)));

    const QString display = qEnvironmentVariable("DISPLAY");
    // Seeing a true answer takes a running server, so this requirement stands after the checks
    // that do without one.
    QUILLFERN_REQUIRE_FACILITY(!display.isEmpty(), "needs an X display (DISPLAY) to see one answer");
    EXPECT_TRUE(probes.x11ServerAnswers(display));
}

} // namespace
} // namespace quillfern::platform
