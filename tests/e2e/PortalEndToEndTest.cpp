#include "RequireFacility.h"
#include "RunningApp.h"
#include "WaitUntil.h"
#include "WaylandDesktop.h"

#include "platform/linux/presenter/LayerShellPresenterDot.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

namespace quillfern::e2e {
namespace {

using namespace std::chrono_literals;

// The real binary on a Wayland session whose desktop offers the portal: its
// prompt still shows on the test's X display, where the test answers it,
// while its input goes to the Wayland desktop through the portal. Each case
// runs on every desktop whose portal Quillfern meets: GNOME's and Plasma's.
class PortalEndToEndTest : public ::testing::TestWithParam<WaylandDesktopKind> {
protected:
    PortalEndToEndTest()
        : desktop(GetParam())
    {
    }

    void SetUp() override
    {
        const std::string name = desktopName(desktop.kind()).toStdString();
        if (const auto without = releaseWithout(desktop.kind())) {
            // Not a missing facility: this release has no such desktop.
            GTEST_SKIP() << without->toStdString();
        }
        QUILLFERN_REQUIRE_FACILITY(desktopToolsAvailable(), "needs an X display (DISPLAY) and xdotool for the prompt");
        QString failure;
        const bool started = desktop.start(&failure);
        QUILLFERN_REQUIRE_FACILITY(started,
                                   "a headless " + name + " desktop with the portal: " + failure.toStdString());
        watcher.emplace(desktop);
        ASSERT_TRUE(watcher->waitUntilReady(30s)) << watcher->lines().join(QLatin1Char('\n')).toStdString();

        // The application's own windows stay on X; only its input takes the
        // Wayland session's way.
        for (const char *name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE", "XDG_CURRENT_DESKTOP"}) {
            app.setEnvironment(QString::fromLatin1(name), desktop.value(QString::fromLatin1(name)));
        }
        app.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), QString());
    }

    // Whether the desktop's portal has a clipboard that a remote-desktop
    // session may share.
    bool portalHasAClipboard() const
    {
        return desktop
            .property(QStringLiteral("org.freedesktop.portal.Desktop"),
                      QStringLiteral("/org/freedesktop/portal/desktop"),
                      QStringLiteral("org.freedesktop.portal.Clipboard"), QStringLiteral("version"))
            .has_value();
    }

    // Why the desktop's portal has no clipboard, for a skip.
    std::string noClipboard() const
    {
        if (desktop.kind() == WaylandDesktopKind::plasma) {
            // xdg-desktop-portal-kde implements no org.freedesktop.impl.portal.Clipboard, and its Start answers
            // clipboard_enabled false.
            return "Plasma's portal (xdg-desktop-portal-kde) has no clipboard to share with a remote-desktop session";
        }
        return "this release's portal has no clipboard to share with a remote-desktop session";
    }

    // Runs a phone that sends `events`; with `replies`, it waits for as many
    // replies as the string holds lines, and leaves them there.
    void runRemote(const QStringList &events, QStringList *replies = nullptr)
    {
        QStringList arguments{"--host", "127.0.0.1",     "--port",    QString::number(app.port()),
                              "--name", "Wayland phone", "--timeout", "30"};
        if (replies != nullptr) {
            arguments << "--wait-replies" << QString::number(replies->size());
        }
        QProcess remote;
        remote.start(QStringLiteral(QUILLFERN_REMOTE_PATH), arguments + events);
        ASSERT_TRUE(remote.waitForStarted());
        ASSERT_TRUE(app.pressOnPrompt(QStringLiteral("alt+a"), 20s)) << app.output().toStdString();
        ASSERT_TRUE(remote.waitForFinished(40000));
        EXPECT_EQ(remote.exitCode(), 0) << remote.readAllStandardError().toStdString();
        if (replies != nullptr) {
            *replies = QString::fromUtf8(remote.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        }
    }

    // Starts the application and waits until the desktop has allowed it;
    // the version of the portal it found, or nothing when it never said.
    std::optional<int> startAndWaitForTheDesktopsYes()
    {
        if (!app.start()) {
            ADD_FAILURE() << app.output().toStdString();
            return std::nullopt;
        }
        static const QRegularExpression portal(
            QStringLiteral("input goes through the desktop's remote-desktop portal \\(version (\\d+)\\)"));
        QRegularExpressionMatch said;
        const bool chosen =
            quillfern::testing::waitUntil([&] { return (said = portal.match(app.latestOutput())).hasMatch(); }, 10s);
        if (!chosen) {
            ADD_FAILURE() << app.output().toStdString();
            return std::nullopt;
        }
        // Input before the desktop's answer is dropped, so the phone waits
        // for it.
        if (!quillfern::testing::waitUntil(
                [&] { return app.latestOutput().contains(QLatin1String("the desktop allowed remote control")); },
                30s)) {
            ADD_FAILURE() << app.latestOutput().toStdString();
            return std::nullopt;
        }
        return said.captured(1).toInt();
    }

    // A phone's moves, clicks, scrolling, typing and a shortcut, each seen
    // by the Wayland window as the kind of input it is.
    void expectEveryKindOfInputToLand()
    {
        const qsizetype before = watcher->lines().size();
        const auto seen = [&] { return watcher->lines().mid(before).join(QLatin1Char('\n')).toStdString(); };
        // A move, so that the window has the pointer, a click where it is,
        // then moves and a second click: the second lands as far from the
        // first as the phone moved, at half its deltas, whatever the
        // pointer's start. The click gives the window the keyboard too.
        ASSERT_NO_FATAL_FAILURE(runRemote({"move", "4", "4", "click", "move", "40", "20", "move", "2", "2", "click",
                                           "scroll", "0", "-30", "scrollend", "type", "q", "cmdSelectAll"}));
        const auto first = watcher->waitForPress(QStringLiteral("left"), before, 20s);
        ASSERT_TRUE(first.has_value()) << seen();
        const qsizetype afterFirst =
            watcher->lines().indexOf(QStringLiteral("press left %1 %2").arg(first->x()).arg(first->y()), before) + 1;
        const auto second = watcher->waitForPress(QStringLiteral("left"), afterFirst, 20s);
        ASSERT_TRUE(second.has_value()) << seen();
        EXPECT_EQ(*second - *first, QPointF(21, 11)) << seen();
        // The phone scrolled down, and so must the window; the end of the
        // gesture may come as a wheel event of nothing.
        const auto verticalScroll = [&] {
            for (const QString &line : watcher->lines().mid(before)) {
                const double dy = line.section(QLatin1Char(' '), 2, 2).toDouble();
                if (line.startsWith(QLatin1String("wheel ")) && dy != 0) {
                    return dy;
                }
            }
            return 0.0;
        };
        EXPECT_TRUE(quillfern::testing::waitUntil([&] { return verticalScroll() != 0; }, 20s)) << seen();
        EXPECT_LT(verticalScroll(), 0) << seen();
        EXPECT_TRUE(watcher->waitForLine(QStringLiteral("key Q"), before, 20s)) << seen();
        EXPECT_TRUE(watcher->waitForLine(QStringLiteral("key Ctrl+A"), before, 20s)) << seen();
    }

    WaylandDesktop desktop;
    std::optional<PointerWatcher> watcher;
    RunningApp app;
};

INSTANTIATE_TEST_SUITE_P(, PortalEndToEndTest, ::testing::Values(WaylandDesktopKind::gnome, WaylandDesktopKind::plasma),
                         [](const ::testing::TestParamInfo<WaylandDesktopKind> &info) {
                             return desktopName(info.param).toStdString();
                         });

TEST_P(PortalEndToEndTest, APhonesInputLandsInAWaylandWindowAfterOneQuestion)
{
    ASSERT_TRUE(startAndWaitForTheDesktopsYes());
    // The desktop asked its user once, at start.
    EXPECT_EQ(desktop.approvals(), 1);

    expectEveryKindOfInputToLand();
    EXPECT_EQ(desktop.approvals(), 1) << "the desktop asked again";
}

// From version 2 on, the portal keeps the user's answer: Quillfern started
// again restores its session without a question.
TEST_P(PortalEndToEndTest, TheDesktopsAnswerHoldsForTheNextStart)
{
    const std::optional<int> version = startAndWaitForTheDesktopsYes();
    ASSERT_TRUE(version);
    if (*version < 2) {
        // Not a missing facility: this release's portal cannot remember.
        GTEST_SKIP() << "the desktop's portal is version " << *version << ", which forgets every answer";
    }
    ASSERT_EQ(desktop.approvals(), 1);
    ASSERT_EQ(app.terminate(10s), 0) << app.output().toStdString();

    ASSERT_TRUE(startAndWaitForTheDesktopsYes());
    EXPECT_EQ(desktop.approvals(), 1) << "the desktop asked again";
    expectEveryKindOfInputToLand();
}

// Where the portal hands out an EIS socket (version 2 on), the input goes
// over it, typed with the keymap the compositor sends with its keyboard, and
// every kind of it lands as over Notify*.
TEST_P(PortalEndToEndTest, InputGoesOverTheCompositorsEisSocketWhereThePortalOffersOne)
{
#ifndef QUILLFERN_HAVE_LIBEI
    // Not a missing facility: the build has no EIS road.
    GTEST_SKIP() << "built without libei (Debian 12 has none, and its portal no ConnectToEIS)";
#endif
    const std::optional<int> version = startAndWaitForTheDesktopsYes();
    ASSERT_TRUE(version);
    if (*version < 2) {
        // Not a missing facility: this release's portal has no EIS.
        GTEST_SKIP() << "the desktop's portal is version " << *version << ", which has no ConnectToEIS";
    }
    EXPECT_TRUE(app.latestOutput().contains(QLatin1String("input goes over the desktop's EIS socket")))
        << app.latestOutput().toStdString();
    expectEveryKindOfInputToLand();
    EXPECT_TRUE(app.latestOutput().contains(QLatin1String("text is typed with the keymap of the compositor's EIS")))
        << app.latestOutput().toStdString();
}

// GNOME tells a Wayland program of a copy only while it has the keyboard
// focus, which Quillfern never has; the desktop's clipboard shared with the
// remote-desktop session tells it all the same, and what the copy holds.
// Where the portal has no clipboard to share, the compositor's data control
// tells it where there is one (kwin), else the desktop's Xwayland (mutter
// keeps Xwayland's CLIPBOARD selection in step with the Wayland clipboard;
// kwin shows Wayland copies to X only while an X window is active). Xwayland
// is then the application's DISPLAY, as in a GNOME session, while its toolkit
// stays on the test's X display (-display), where the prompt is answered.
TEST_P(PortalEndToEndTest, ACopyInAWaylandWindowIsConfirmedAndACopyOfNothingIsNot)
{
    const bool portalClipboard = portalHasAClipboard();
    const bool dataControl = desktop.kind() == WaylandDesktopKind::plasma;
    const QString xwayland = desktop.value(QStringLiteral("XWAYLAND_DISPLAY"));
    if (!portalClipboard && dataControl) {
        app.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), desktop.socketPath());
    } else if (!portalClipboard) {
        QUILLFERN_REQUIRE_FACILITY(!xwayland.isEmpty(),
                                   "the desktop's portal has no clipboard, and mutter started no Xwayland (it needs "
                                   "the xwayland package and a /tmp/.X11-unix of mode 1777)");
        app.setEnvironment(QStringLiteral("DISPLAY"), xwayland);
        app.setEnvironment(QStringLiteral("XAUTHORITY"), desktop.value(QStringLiteral("XWAYLAND_XAUTHORITY")));
        app.setArguments({QStringLiteral("-display"), qEnvironmentVariable("DISPLAY")});
    }
    ASSERT_TRUE(startAndWaitForTheDesktopsYes());
    if (!portalClipboard) {
        const QString road = dataControl ? QStringLiteral("copies are seen through the compositor's data control")
                                         : QStringLiteral("copies are seen through the clipboard of Xwayland on "
                                                          "DISPLAY=")
                                               + xwayland;
        ASSERT_TRUE(quillfern::testing::waitUntil([&] { return app.latestOutput().contains(road); }, 10s))
            << app.latestOutput().toStdString();
    }
    const qsizetype before = watcher->lines().size();
    // The click gives the window the keyboard; it copies what was typed
    // since its last copy, so a second copy finds nothing to copy. Each copy
    // is watched for a second, so the second waits for the first's answer.
    QStringList copied{QString()};
    ASSERT_NO_FATAL_FAILURE(runRemote({"move", "4", "4", "click", "type", "q", "cmdCopy"}, &copied));
    EXPECT_TRUE(watcher->waitForLine(QStringLiteral("copied q"), before, 20s))
        << watcher->lines().mid(before).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(copied, QStringList{R"({"action":"copy","success":true})"}) << app.latestOutput().toStdString();

    // What the window copied is text, which a paste confirms at once,
    // before the copy's second is out.
    QStringList copiedNothingThenPasted{QString(), QString()};
    ASSERT_NO_FATAL_FAILURE(runRemote({"cmdCopy", "cmdPaste"}, &copiedNothingThenPasted));
    EXPECT_EQ(copiedNothingThenPasted,
              (QStringList{R"({"action":"paste","success":true})", R"({"action":"copy","success":false})"}))
        << app.latestOutput().toStdString();
}

// mutter types a keysym only where the active layout has it. What a US
// layout lacks is pasted through the clipboard the desktop shares with the
// session, between the keys typed before and after it, and the clipboard
// holds what the user copied before once the paste is over.
TEST_P(PortalEndToEndTest, TextTheLayoutLacksArrivesWholeAndLeavesTheUsersClipboardAsItWas)
{
    if (!portalHasAClipboard()) {
        // Not a missing facility: this desktop's portal has no clipboard to
        // paste through.
        GTEST_SKIP() << noClipboard();
    }
    ASSERT_TRUE(startAndWaitForTheDesktopsYes());
    const qsizetype before = watcher->lines().size();
    const auto seen = [&] { return watcher->lines().mid(before).join(QLatin1Char('\n')).toStdString(); };
    // The user's own copy first: the window copies the "q" it was typed.
    QStringList copied{QString()};
    ASSERT_NO_FATAL_FAILURE(runRemote({"move", "4", "4", "click", "type", "q", "cmdCopy"}, &copied));
    ASSERT_TRUE(watcher->waitForLine(QStringLiteral("copied q"), before, 20s)) << seen();

    ASSERT_NO_FATAL_FAILURE(runRemote({"type", QStringLiteral("a\u00e9\u4e2d\U0001F600b")}));
    const auto pasted = watcher->waitForLine(QStringLiteral("pasted "), before, 20s);
    ASSERT_TRUE(pasted) << seen();
    EXPECT_EQ(*pasted, QStringLiteral("pasted \u00e9\u4e2d\U0001F600")) << seen();
    ASSERT_TRUE(watcher->waitForLine(QStringLiteral("key B"), before, 20s)) << seen();
    const QStringList lines = watcher->lines().mid(before);
    const qsizetype a = lines.indexOf(QStringLiteral("key A"));
    const qsizetype paste = lines.indexOf(*pasted);
    const qsizetype b = lines.indexOf(QStringLiteral("key B"));
    EXPECT_TRUE(a >= 0 && a < paste && paste < b) << "typed and pasted out of order:\n" << seen();

    // What the user copied is on the clipboard again.
    const qsizetype afterTyping = watcher->lines().size();
    ASSERT_NO_FATAL_FAILURE(runRemote({"cmdPaste"}));
    EXPECT_EQ(watcher->waitForLine(QStringLiteral("pasted "), afterTyping, 20s), QStringLiteral("pasted q")) << seen();
}

// The same in the text fields that people type into: a GTK entry and a Qt
// line edit, each a Wayland program that reads the paste its own way. Each
// field has the screen to itself, as a window the user opened would have
// the focus, and holds the user's own copy of its first text.
TEST_P(PortalEndToEndTest, TextTheLayoutLacksArrivesWholeInAGtkEntryAndAQtLineEdit)
{
    if (!portalHasAClipboard()) {
        // Not a missing facility: this desktop's portal has no clipboard to
        // paste through.
        GTEST_SKIP() << noClipboard();
    }
    app.setEnvironment(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("quillfern.portal.*.debug=true"));
    ASSERT_TRUE(startAndWaitForTheDesktopsYes());
    // A window that opens while another has the focus may stay behind it.
    watcher.reset();

    struct Field {
        const char *name;
        QString program;
        QStringList arguments;
    };
    const QString offTheLayout = QStringLiteral("\u00e9\u4e2d\U0001F600");
    for (const Field &each :
         {Field{"GTK entry", QStringLiteral("python3"), {QStringLiteral(QUILLFERN_GTK_TEXT_FIELD_EVENTS_PATH)}},
          Field{"Qt line edit", QStringLiteral(QUILLFERN_TEXT_FIELD_EVENTS_PATH), {}}}) {
        SCOPED_TRACE(each.name);
        WaylandClient field(desktop, each.program, each.arguments);
        const auto seen = [&] { return field.lines().join(QLatin1Char('\n')).toStdString(); };
        ASSERT_TRUE(field.waitForLine(QStringLiteral("ready"), 0, 30s)) << seen();
        // The user copies the field's text, which stays selected, so that
        // what the phone types next takes its place.
        QStringList copied{QString()};
        ASSERT_NO_FATAL_FAILURE(runRemote({"type", "q", "cmdSelectAll", "cmdCopy"}, &copied));
        ASSERT_EQ(copied, QStringList{R"({"action":"copy","success":true})"}) << seen();

        ASSERT_NO_FATAL_FAILURE(runRemote({"type", offTheLayout}));
        EXPECT_TRUE(field.waitForLine(QStringLiteral("text ") + offTheLayout, 0, 20s))
            << seen() << "\n"
            << app.latestOutput().toStdString();
        // The user's own copy is what a paste finds afterwards.
        ASSERT_NO_FATAL_FAILURE(runRemote({"cmdPaste"}));
        EXPECT_TRUE(field.waitForLine(QStringLiteral("text ") + offTheLayout + QLatin1Char('q'), 0, 20s)) << seen();
    }
}

// The monitors of a Wayland session are the compositor's to switch; what
// the compositor reports after each toggle is what the user would see.
TEST_P(PortalEndToEndTest, DisplaySleepSwitchesTheDesktopsMonitorsOffAndOnAgain)
{
    ASSERT_TRUE(startAndWaitForTheDesktopsYes());
    const auto power = [&] { return desktop.displayPower().value_or(QStringLiteral("no answer")); };
    ASSERT_EQ(power(), QStringLiteral("on"));

    ASSERT_NO_FATAL_FAILURE(runRemote({"toggleDisplay"}));
    EXPECT_TRUE(quillfern::testing::waitUntil([&] { return power() == QLatin1String("off"); }, 10s))
        << power().toStdString();

    ASSERT_NO_FATAL_FAILURE(runRemote({"toggleDisplay"}));
    EXPECT_TRUE(quillfern::testing::waitUntil([&] { return power() == QLatin1String("on"); }, 10s))
        << power().toStdString();
}

// The presenter's dot lies on the compositor's overlay layer, over a
// full-screen window, and takes no input: a click where it is reaches the
// window below, which keeps the pointer all the while.
TEST_P(PortalEndToEndTest, AClickOnThePresentersDotReachesTheFullScreenWindowBelow)
{
    if (desktop.kind() == WaylandDesktopKind::gnome) {
        GTEST_SKIP() << "mutter offers no layer shell: on GNOME the presenter moves the pointer itself";
    }
    ASSERT_TRUE(startAndWaitForTheDesktopsYes());
    const qsizetype before = watcher->lines().size();
    const auto seen = [&] { return watcher->lines().mid(before).join(QLatin1Char('\n')).toStdString(); };
    ASSERT_NO_FATAL_FAILURE(runRemote({"move", "4", "4", "click"}));
    const auto pointer = watcher->waitForPress(QStringLiteral("left"), before, 20s);
    ASSERT_TRUE(pointer.has_value()) << seen();
    const QStringList ready =
        watcher->lines().filter(QRegularExpression(QStringLiteral("^ready "))).value(0).split(QLatin1Char(' '));
    ASSERT_EQ(ready.size(), 3) << seen();

    platform::presenter::LayerShellPresenterDot dot(desktop.socketPath().toLocal8Bit());
    ASSERT_TRUE(dot.isAvailable()) << dot.failureReason().toStdString();
    dot.showAt({pointer->x() / ready[1].toDouble(), pointer->y() / ready[2].toDouble()});
    ASSERT_TRUE(dot.isShown());
    // The compositor answers the dot's first frames, as it would while the
    // presenter's finger rests, before the phone clicks.
    QTest::qWait(500);
    ASSERT_TRUE(dot.isShown()) << dot.failureReason().toStdString();
    const qsizetype shown = watcher->lines().size();
    ASSERT_NO_FATAL_FAILURE(runRemote({"click"}));
    const auto through = watcher->waitForPress(QStringLiteral("left"), shown, 20s);
    ASSERT_TRUE(through.has_value()) << seen();
    EXPECT_EQ(*through, *pointer);
    EXPECT_FALSE(watcher->lines().mid(shown).contains(QStringLiteral("leave"))) << seen();
    EXPECT_TRUE(dot.isAvailable()) << dot.failureReason().toStdString();
    dot.hide();
    EXPECT_FALSE(dot.isShown());
}

} // namespace
} // namespace quillfern::e2e
