/*
 * Checks which input backend suits a session and what a backend reports once created. Facts read
 * from the environment and a device path are what chooseInputBackend decides on, and its result is
 * a kind that InputBackend::create accepts. The tests take these steps separately: a table for the
 * choice, temporary files for the facts, and real backends for the texts given when input can or
 * cannot be injected. The X11 tests depend on DISPLAY, which the whole process shares.
 */
#include "ControlDoubles.h"
#include "RequireFacility.h"
#include "platform/linux/input/InputBackend.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

namespace quillfern::platform {
namespace {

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

// An "x11" type decides by itself. For Wayland the order is portal, uinput, none: {"wayland",
// true, true, true, 2} gives the portal, dropping the 2 gives uinput, and a false fourth value
// then gives none, even though an X display is set. An empty type falls back on the displays, with
// Wayland ahead of X11.
INSTANTIATE_TEST_SUITE_P(
    Sessions, InputBackendChoice,
    ::testing::Values(
        ChoiceCase{"X11", {"x11", false, true, false}, InputBackendKind::x11},
        ChoiceCase{"X11WithUinput", {"x11", false, true, true}, InputBackendKind::x11},
        // A nested Wayland compositor's variable does not make an X11 session Wayland.
        ChoiceCase{"X11WithStrayWaylandDisplay", {"x11", true, true, true}, InputBackendKind::x11},
        // Xwayland's DISPLAY reaches X clients only.
        ChoiceCase{"WaylandWithUinput", {"wayland", true, true, true}, InputBackendKind::uinput},
        ChoiceCase{"WaylandWithoutUinput", {"wayland", true, true, false}, InputBackendKind::none},
        ChoiceCase{"UnknownTypeWithWaylandDisplay", {"", true, true, true}, InputBackendKind::uinput},
        ChoiceCase{"UnknownTypeWithX11DisplayOnly", {"", false, true, false}, InputBackendKind::x11},
        ChoiceCase{"TtyWithUinput", {"tty", false, false, true}, InputBackendKind::uinput},
        ChoiceCase{"NoDisplayWithoutUinput", {"", false, false, false}, InputBackendKind::none},
        // The desktop's portal comes first: it needs no device access and asks the user.
        ChoiceCase{"WaylandWithPortal", {"wayland", true, true, false, 1}, InputBackendKind::portal},
        ChoiceCase{"WaylandWithPortalAndUinput", {"wayland", true, true, true, 2}, InputBackendKind::portal},
        ChoiceCase{"UnknownTypeWithWaylandDisplayAndPortal", {"", true, false, false, 2}, InputBackendKind::portal},
        // An X11 desktop may run the portal too; XTest still reaches every client there.
        ChoiceCase{"X11WithPortal", {"x11", false, true, true, 2}, InputBackendKind::x11}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SessionFacts, ReadFromTheEnvironmentAndTheDevice)
{
    QTemporaryDir folder;
    // Plain files serve as the device, since the fact under test is whether the path may be
    // written.
    const QString writable = folder.filePath(QStringLiteral("uinput"));
    QFile device(writable);
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    device.close();
    const QString readOnly = folder.filePath(QStringLiteral("read-only"));
    QFile::copy(writable, readOnly);
    // The copy exists but cannot be written, which is a different case from the missing path tried
    // further down.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);

    QProcessEnvironment wayland;
    // The capital W must come back as a small one, because the choice is made on lower-case names.
    wayland.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("Wayland"));
    wayland.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    const SessionFacts facts = readSessionFacts(wayland, writable);
    EXPECT_EQ(facts.sessionType, QStringLiteral("wayland"));
    EXPECT_TRUE(facts.hasWaylandDisplay);
    // Holds even on a machine with DISPLAY set, because the facts come from the object passed in
    // and not from the process.
    EXPECT_FALSE(facts.hasX11Display);
    EXPECT_TRUE(facts.uinputWritable);

    EXPECT_FALSE(readSessionFacts(wayland, folder.filePath(QStringLiteral("missing"))).uinputWritable);
    // Root may write anything; the check is only meaningful for others.
    if (::geteuid() != 0) {
        EXPECT_FALSE(readSessionFacts(wayland, readOnly).uinputWritable);
    }
}

TEST(InputBackend, WithoutTheDeviceNothingIsInjectedAndTheReasonIsGiven)
{
    // Clock and clipboard are declared before the backend so that they are destroyed after it.
    const control::SteadyClock clock{};
    control::testing::ScriptedClipboard clipboard;
    const auto backend = InputBackend::create(InputBackendKind::none, 0, clock, clipboard);
    if (QFile::exists(QStringLiteral("/dev/uinput"))) {
        GTEST_SKIP() << "this machine has /dev/uinput; the failure path needs it absent";
    }
    EXPECT_FALSE(backend->canInjectInput());
    EXPECT_TRUE(backend->failureReason().contains(QStringLiteral("/dev/uinput")))
        << backend->failureReason().toStdString();
    // The card names both ways in: the portal and the udev rule.
    EXPECT_EQ(backend->refusalTextKey(), QString::fromLatin1(control::refusalTexts::uinput));
    EXPECT_FALSE(backend->canAskAgain());
}

// Sets DISPLAY for the life of the object, as the session would have.
class DisplayVariable {
public:
    // The initialisers read the old state before the body overwrites it.
    explicit DisplayVariable(const QByteArray &value)
        : m_wasSet(qEnvironmentVariableIsSet("DISPLAY"))
        , m_saved(qgetenv("DISPLAY"))
    {
        qputenv("DISPLAY", value);
    }
    ~DisplayVariable()
    {
        // A variable that was unset must be removed again and not set to empty, since
        // qEnvironmentVariableIsSet tells the two apart.
        if (m_wasSet) {
            qputenv("DISPLAY", m_saved);
        } else {
            qunsetenv("DISPLAY");
        }
    }
    // A copy would restore DISPLAY a second time, possibly over a newer value.
    DisplayVariable(const DisplayVariable &) = delete;
    DisplayVariable &operator=(const DisplayVariable &) = delete;

private:
    bool m_wasSet;
    QByteArray m_saved;
};

TEST(InputBackend, X11SaysWhichDisplayItUses)
{
    const QByteArray display = qgetenv("DISPLAY");
    QUILLFERN_REQUIRE_FACILITY(!display.isEmpty(), "needs an X display (DISPLAY) with XTEST");
    const control::SteadyClock clock{};
    control::testing::ScriptedClipboard clipboard;
    const auto backend = InputBackend::create(InputBackendKind::x11, 0, clock, clipboard);
    ASSERT_TRUE(backend->canInjectInput());
    EXPECT_EQ(backend->description(), QStringLiteral("XTest on display ") + QString::fromLocal8Bit(display));
    EXPECT_TRUE(backend->failureReason().isEmpty()) << backend->failureReason().toStdString();
}

TEST(InputBackend, X11WithoutItsServerSaysSoAndCannotAskAgain)
{
    int unused = 150;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused))) {
        ++unused;
    }
    const QByteArray display = ":" + QByteArray::number(unused);
    const control::SteadyClock clock{};
    control::testing::ScriptedClipboard clipboard;
    // Declared outside the block so that the backend outlives the changed DISPLAY. The checks
    // below then run with the old value back, and the description must still name the display used
    // at creation.
    std::unique_ptr<InputBackend> backend;
    {
        const DisplayVariable variable(display);
        backend = InputBackend::create(InputBackendKind::x11, 0, clock, clipboard);
    }
    EXPECT_FALSE(backend->canInjectInput());
    EXPECT_EQ(backend->refusalTextKey(), QString::fromLatin1(control::refusalTexts::x11));
    EXPECT_EQ(backend->failureReason(),
              QStringLiteral("cannot open the X display \u201c%1\u201d").arg(QString::fromLatin1(display)));
    EXPECT_EQ(backend->description(), QStringLiteral("XTest on display ") + QString::fromLatin1(display));
    EXPECT_FALSE(backend->canAskAgain());
}

} // namespace
} // namespace quillfern::platform
