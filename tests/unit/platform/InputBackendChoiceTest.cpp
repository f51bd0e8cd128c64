#include "ControlDoubles.h"
#include "RequireFacility.h"
#include "platform/linux/input/InputBackend.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace quillfern::platform {
namespace {

// A session as the table below reads it: its type, whether it has a
// Wayland and an X display, may write /dev/uinput and which portal it has.
SessionFacts session(const char *type, bool wayland, bool x11, bool uinputWritable, unsigned portalVersion = 0)
{
    SessionFacts facts;
    facts.sessionType = QString::fromLatin1(type);
    facts.waylandDisplay = wayland ? "wayland-0" : "";
    facts.x11Display = x11 ? ":0" : "";
    facts.uinputPath = QStringLiteral("/dev/uinput");
    facts.uinputWritable = uinputWritable;
    facts.remoteDesktopPortalVersion = portalVersion;
    return facts;
}

struct ChoiceCase {
    const char *name;
    // The values stand for session type, Wayland display, X11 display and writable uinput, in that
    // order. A fifth, where present, is for the portal; rows without it leave that member at its
    // default.
    SessionFacts facts;
    InputBackendKind expected;
};

class InputBackendChoice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(InputBackendChoice, FollowsTheSessionTypeAndDeviceAccess)
{
    EXPECT_EQ(chooseInputBackend(GetParam().facts), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, InputBackendChoice,
    ::testing::Values(
        ChoiceCase{"X11", session("x11", false, true, false), InputBackendKind::x11},
        ChoiceCase{"X11WithUinput", session("x11", false, true, true), InputBackendKind::x11},
        // A nested Wayland compositor's variable does not make an X11 session Wayland.
        ChoiceCase{"X11WithStrayWaylandDisplay", session("x11", true, true, true), InputBackendKind::x11},
        // Xwayland's DISPLAY reaches X clients only.
        ChoiceCase{"WaylandWithUinput", session("wayland", true, true, true), InputBackendKind::uinput},
        ChoiceCase{"WaylandWithoutUinput", session("wayland", true, true, false), InputBackendKind::none},
        ChoiceCase{"UnknownTypeWithWaylandDisplay", session("", true, true, true), InputBackendKind::uinput},
        ChoiceCase{"UnknownTypeWithX11DisplayOnly", session("", false, true, false), InputBackendKind::x11},
        ChoiceCase{"TtyWithUinput", session("tty", false, false, true), InputBackendKind::uinput},
        ChoiceCase{"NoDisplayWithoutUinput", session("", false, false, false), InputBackendKind::none},
        // The desktop's portal comes first: it needs no device access and asks the user.
        ChoiceCase{"WaylandWithPortal", session("wayland", true, true, false, 1), InputBackendKind::portal},
        ChoiceCase{"WaylandWithPortalAndUinput", session("wayland", true, true, true, 2), InputBackendKind::portal},
        ChoiceCase{"UnknownTypeWithWaylandDisplayAndPortal", session("", true, false, false, 2),
                   InputBackendKind::portal},
        // An X11 desktop may run the portal too; XTest still reaches every client there.
        ChoiceCase{"X11WithPortal", session("x11", false, true, true, 2), InputBackendKind::x11}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SessionFacts, ReadFromTheEnvironmentAndTheDevice)
{
    QTemporaryDir folder;
    const QString writable = folder.filePath(QStringLiteral("uinput"));
    QFile device(writable);
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    device.close();
    const QString readOnly = folder.filePath(QStringLiteral("read-only"));
    QFile::copy(writable, readOnly);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    const QString keyboardFile = folder.filePath(QStringLiteral("keyboard"));
    QFile keyboard(keyboardFile);
    ASSERT_TRUE(keyboard.open(QIODevice::WriteOnly));
    keyboard.write("XKBLAYOUT=\"de\"\n");
    keyboard.close();

    QProcessEnvironment wayland;
    wayland.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("Wayland"));
    wayland.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    wayland.insert(QStringLiteral("XDG_STATE_HOME"), QStringLiteral("/state"));
    const SessionFacts facts = readSessionFacts(wayland, writable, keyboardFile);
    EXPECT_EQ(facts.sessionType, QStringLiteral("wayland"));
    EXPECT_EQ(facts.waylandDisplay, "wayland-0");
    EXPECT_TRUE(facts.x11Display.isEmpty());
    EXPECT_EQ(facts.uinputPath, writable);
    EXPECT_TRUE(facts.uinputWritable);
    EXPECT_EQ(facts.keyboard.layout, QStringLiteral("de"));
    EXPECT_EQ(facts.restoreTokenPath, QStringLiteral("/state/quillfern/remote-desktop-token"));

    EXPECT_FALSE(readSessionFacts(wayland, folder.filePath(QStringLiteral("missing")), keyboardFile).uinputWritable);
    // Root may write anything; the check is only meaningful for others.
    if (::geteuid() != 0) {
        EXPECT_FALSE(readSessionFacts(wayland, readOnly, keyboardFile).uinputWritable);
    }
}

// Builds backends as main does, from facts alone.
class BuiltBackend : public ::testing::Test {
protected:
    std::unique_ptr<InputBackend> build(const SessionFacts &facts)
    {
        return createInputBackend(facts, {m_clock, m_clipboard, QDBusConnection::sessionBus()});
    }

    const control::SteadyClock m_clock{};
    control::testing::ScriptedClipboard m_clipboard;
};

// A Wayland session whose desktop offers no portal and whose device this
// process may not write, whatever this machine's own /dev/uinput allows.
TEST_F(BuiltBackend, WaylandWithoutAWayInInjectsNothingAndSaysWhy)
{
    const auto backend = build(session("wayland", true, true, false));
    ASSERT_EQ(backend->kind(), InputBackendKind::none);
    control::InputPermission &permission = backend->permission();
    EXPECT_FALSE(permission.canInjectInput());
    EXPECT_TRUE(permission.failureReason().contains(QStringLiteral("/dev/uinput")))
        << permission.failureReason().toStdString();
    // The card names both ways in: the portal and the udev rule.
    EXPECT_EQ(permission.refusalTextKey(), QString::fromLatin1(control::refusalTexts::uinput));
    // Nobody can be asked: the panel offers its help instead.
    EXPECT_EQ(permission.question(), nullptr);
    EXPECT_FALSE(backend->events().post(control::TextEvent{QStringLiteral("hello")}));
    EXPECT_FALSE(backend->events().isOverloaded());
    // The phone's keyboard still reads its labels from the session's layout.
    EXPECT_EQ(backend->layout().textForKey(0x00), QStringLiteral("a"));
}

TEST_F(BuiltBackend, X11SaysWhichDisplayItUses)
{
    const QByteArray display = qgetenv("DISPLAY");
    QUILLFERN_REQUIRE_FACILITY(!display.isEmpty(), "needs an X display (DISPLAY) with XTEST");
    SessionFacts facts = session("x11", false, true, false);
    facts.x11Display = display;
    const auto backend = build(facts);
    ASSERT_TRUE(backend->permission().canInjectInput());
    EXPECT_EQ(backend->description(), QStringLiteral("XTest on display ") + QString::fromLocal8Bit(display));
    EXPECT_TRUE(backend->permission().failureReason().isEmpty()) << backend->permission().failureReason().toStdString();
}

// The display named in the facts is the one opened, even where DISPLAY
// names a server that answers.
TEST_F(BuiltBackend, X11WithoutItsServerSaysSoAndCannotAskAgain)
{
    int unused = 150;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused))) {
        ++unused;
    }
    const QByteArray display = ":" + QByteArray::number(unused);
    SessionFacts facts = session("x11", false, true, false);
    facts.x11Display = display;
    const auto backend = build(facts);
    control::InputPermission &permission = backend->permission();
    EXPECT_FALSE(permission.canInjectInput());
    EXPECT_EQ(permission.refusalTextKey(), QString::fromLatin1(control::refusalTexts::x11));
    EXPECT_EQ(permission.failureReason(),
              QStringLiteral("cannot open the X display \u201c%1\u201d").arg(QString::fromLatin1(display)));
    EXPECT_EQ(backend->description(), QStringLiteral("XTest on display ") + QString::fromLatin1(display));
    EXPECT_EQ(permission.question(), nullptr);
}

} // namespace
} // namespace quillfern::platform
