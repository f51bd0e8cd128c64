#include "ControlDoubles.h"
#include "ManualClock.h"
#include "RequireFacility.h"
#include "ScriptedListener.h"
#include "TestDisplay.h"

#include "control/ShortcutTiles.h"
#include "control/VirtualKey.h"
#include "l10n/MacLocalizationManager.h"
#include "peer/trust/PairingCode.h"
#include "peer/trust/TrustedPhones.h"
#include "platform/linux/autostart/AutostartEntry.h"
#include "storage/ShortcutTileFile.h"
#include "ui/AutostartSwitch.h"
#include "ui/InputPermissionProbe.h"
#include "ui/LocalizedTexts.h"
#include "ui/PanelActions.h"
#include "ui/PanelWindow.h"
#include "ui/ShortcutTileEditor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <memory>
#include <vector>

namespace quillfern::ui {
namespace {

using platform::x11::testing::TestDisplay;
using ::testing::IsEmpty;
namespace EventFlags = control::EventFlags;

constexpr std::uint16_t keyT = 0x11;

class GrantedPermission : public control::InputPermission {
public:
    bool canInjectInput() const override { return true; }
    QString refusalTextKey() const override { return {}; }
    QString failureReason() const override { return {}; }
    QString limitationTextKey() const override { return {}; }
};

// The real panel on the test display, its tiles kept in a real file, driven
// through XTest as the user's keyboard and mouse would: the keys reach Qt
// with the scan codes a real keyboard gives.
class PanelTilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(QGuiApplication::platformName() == QLatin1String("xcb"),
                                   "needs an X display (DISPLAY) for Qt's xcb platform");
        QUILLFERN_REQUIRE_FACILITY(m_display.unavailableReason().isEmpty(), m_display.unavailableReason().constData());
        ASSERT_TRUE(platform::x11::testing::setLayout("us"));
        // Drawn by the scene graph's own rasterizer, not through the display's
        // OpenGL driver: the driver is unloaded at exit with allocations the
        // leak checker can no longer name, and the drawing is not what this
        // test is about.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        m_panel = std::make_unique<PanelWindow>(PanelWindow::Content{
            &m_listener, &m_texts, &m_probe, &m_actions, QStringLiteral("1.0"), [] { return QString(); }, QString(),
            &m_pairingCode, &m_trustedPhones, &m_autostart, &m_editor});
        m_panel->showAt(QRect(600, 0, 24, 24));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_panel.get()));
    }

    QQuickItem *item(const char *name) const
    {
        for (QQuickItem *found : allItems(m_panel->content())) {
            if (found->objectName() == QLatin1String(name) && found->isVisible())
                return found;
        }
        ADD_FAILURE() << "no " << name;
        return nullptr;
    }
    static QList<QQuickItem *> allItems(QQuickItem *within)
    {
        QList<QQuickItem *> found;
        for (QQuickItem *child : within->childItems())
            found << child << allItems(child);
        return found;
    }

    // Where `target`'s middle is on the screen as the panel shows it: a row
    // just added is laid out with the next frame, and the window follows the
    // content's height a moment later.
    QPoint shownMiddle(QQuickItem *target) const
    {
        auto *view = m_panel->findChild<QQuickWidget *>();
        QSignalSpy drawn(view->quickWindow(), &QQuickWindow::afterRendering);
        view->quickWindow()->update();
        EXPECT_TRUE(drawn.wait(10000));
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_panel->height() == qRound(m_panel->content()->height()); }));
        return view->mapToGlobal(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }

    void click(QQuickItem *target)
    {
        ASSERT_TRUE(target);
        const QPoint at = shownMiddle(target);
        Display *display = m_display.display();
        XTestFakeMotionEvent(display, DefaultScreen(display), at.x(), at.y(), CurrentTime);
        XTestFakeButtonEvent(display, Button1, True, CurrentTime);
        XTestFakeButtonEvent(display, Button1, False, CurrentTime);
        XFlush(display);
    }

    // Taps the last key while the others are held, in order.
    void chord(const std::vector<KeySym> &keys)
    {
        std::vector<unsigned> keycodes;
        for (const KeySym keysym : keys) {
            const std::vector<int> holding = m_display.keycodesHolding(keysym);
            ASSERT_FALSE(holding.empty()) << "no key holds keysym " << keysym;
            keycodes.push_back(static_cast<unsigned>(holding.front()));
        }
        Display *display = m_display.display();
        for (const unsigned keycode : keycodes)
            XTestFakeKeyEvent(display, keycode, True, CurrentTime);
        for (auto keycode = keycodes.rbegin(); keycode != keycodes.rend(); ++keycode)
            XTestFakeKeyEvent(display, *keycode, False, CurrentTime);
        XFlush(display);
    }

    void type(const char *text)
    {
        for (const char *character = text; *character; ++character)
            chord({static_cast<KeySym>(*character)});
    }

    bool recording() const { return m_editor.property("recording").toBool(); }
    QString recorded() const { return m_editor.property("recorded").toString(); }
    std::vector<control::ShortcutTile> kept()
    {
        return storage::ShortcutTileFile(m_tilePath, [] { return QDateTime::currentDateTime(); }).read();
    }

    TestDisplay m_display;
    l10n::MacLocalizationManager m_manager{{QStringLiteral("en")},
                                           QStringLiteral(":/l10n"),
                                           QStringLiteral("https://quillfern.invalid")};
    ScriptedListener m_listener{QStringLiteral("Studio Desk")};
    GrantedPermission m_permission;
    InputPermissionProbe m_probe{m_permission};
    LocalizedTexts m_texts{m_manager};
    PanelActions m_actions{m_manager};
    control::testing::ManualClock m_clock;
    peer::PairingCode m_pairingCode{m_clock};
    QTemporaryDir m_folder;
    peer::TrustedPhones m_trustedPhones{peer::TrustedPhoneFile(m_folder.filePath(QStringLiteral("trusted-phones.json")),
                                                               [] { return QDateTime::currentDateTime(); }),
                                        [] { return QString(); }, [] { return QDateTime::currentDateTime(); }};
    platform::AutostartEntry m_autostartEntry{m_folder.filePath(QStringLiteral("autostart")),
                                              QStringLiteral("/usr/bin/quillfern")};
    AutostartSwitch m_autostart{m_autostartEntry};
    QString m_tilePath = m_folder.filePath(QStringLiteral("shortcut-tiles.json"));
    storage::ShortcutTileFile m_tileFile{m_tilePath, [] { return QDateTime::currentDateTime(); }};
    control::ShortcutTiles m_tiles{m_tileFile};
    control::testing::TableLayout m_layout = control::testing::TableLayout::us();
    ShortcutTileEditor m_editor{m_tiles, m_layout};
    std::unique_ptr<PanelWindow> m_panel;
};

TEST_F(PanelTilesTest, AChordPressedWhileRecordingBecomesATileKeptInTheFile)
{
    click(item("recordButton"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return recording(); }));

    // Control alone is not a chord: recording waits for the key it goes with.
    chord({XK_Control_L});
    chord({XK_Control_L, XK_Alt_L, XK_t});
    ASSERT_TRUE(QTest::qWaitFor([this] { return !recording(); }));
    EXPECT_EQ(recorded(), QStringLiteral("Ctrl+Alt+T"));
    EXPECT_EQ(item("recordButton")->property("label").toString(), QStringLiteral("Ctrl+Alt+T"));
    // The chord went to the recorder as keys: none of it reached the name.
    EXPECT_EQ(item("tileName")->property("text").toString(), QString());

    click(item("tileName"));
    type("terminal");
    chord({XK_Return});

    ASSERT_TRUE(QTest::qWaitFor([this] { return !m_tiles.tiles().empty(); }));
    const std::vector<control::ShortcutTile> expected = {
        {1, QStringLiteral("terminal"), {EventFlags::control | EventFlags::alternate, keyT}}};
    EXPECT_EQ(m_tiles.tiles(), expected);
    EXPECT_EQ(kept(), expected);
    ASSERT_TRUE(QTest::qWaitFor([this] { return item("tileRow") != nullptr; }));
    EXPECT_EQ(item("tileRow")->property("name").toString(), QStringLiteral("terminal"));
    EXPECT_EQ(item("tileRow")->property("detail").toString(), QStringLiteral("Ctrl+Alt+T"));
    EXPECT_EQ(recorded(), QString());

    click(item("removeTileButton"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_tiles.tiles().empty(); }));
    EXPECT_THAT(kept(), IsEmpty());
}

TEST_F(PanelTilesTest, EscapeStopsRecordingWithoutClosingThePanelOrRecordingIt)
{
    click(item("recordButton"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return recording(); }));

    chord({XK_Escape});

    ASSERT_TRUE(QTest::qWaitFor([this] { return !recording(); }));
    EXPECT_EQ(recorded(), QString());
    EXPECT_TRUE(m_panel->isVisible());
    // Without a chord there is nothing to add, whatever the name: Return
    // leaves the name in place, as the key typed after it shows.
    click(item("tileName"));
    type("nothing");
    chord({XK_Return});
    type("x");
    EXPECT_TRUE(QTest::qWaitFor([this] { return item("tileName")->property("text") == QStringLiteral("nothingx"); }));
    EXPECT_THAT(m_tiles.tiles(), IsEmpty());
    EXPECT_FALSE(item("addTileButton")->isEnabled());
}

} // namespace
} // namespace quillfern::ui
