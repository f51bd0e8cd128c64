#include "ControlDoubles.h"
#include "ManualClock.h"
#include "QrReader.h"
#include "RequireFacility.h"
#include "ScriptedListener.h"
#include "peer/trust/PairingCode.h"
#include "peer/trust/TrustedPhones.h"
#include "platform/linux/autostart/AutostartEntry.h"
#include "platform/linux/input/InputBackend.h"
#include "ui/AutostartSwitch.h"
#include "ui/InputPermissionProbe.h"
#include "ui/LocalizedTexts.h"
#include "ui/PanelActions.h"
#include "ui/PanelWindow.h"
#include "ui/QrCode.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <vector>

namespace quillfern::ui {
namespace {

const QColor green("#34c759");
const QColor orange("#ff9500");
const QColor red("#ff3b30");

class ScriptedPermission : public control::InputPermission, public control::PermissionQuestion {
public:
    bool canInjectInput() const override { return granted; }
    QString refusalTextKey() const override { return textKey; }
    QString failureReason() const override { return granted ? QString() : QStringLiteral("scripted refusal"); }
    QString limitationTextKey() const override { return limitation; }
    control::PermissionQuestion *question() override { return this; }
    bool canAskAgain() const override { return askable; }
    // As a desktop does: its dialog is up again, and asking more is no use.
    void askAgain() override
    {
        ++asked;
        textKey = QString::fromLatin1(control::refusalTexts::portalAsking);
        askable = false;
    }

    bool granted = true;
    QString textKey = QString::fromLatin1(control::refusalTexts::x11);
    bool askable = false;
    QString limitation;
    int asked = 0;
};

// Receives what the panel asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> opened;

public slots:
    void open(const QUrl &address) { opened << address; }
};

// Where a row or the card's link sits, in the view's coordinates.
QPoint pointIn(QQuickItem *item, qreal xFraction)
{
    return item->mapToScene(QPointF(item->width() * xFraction, item->height() / 2)).toPoint();
}

// The real panel with the bundled English texts, a listener the test drives
// and a permission it sets.
class PanelFixture : public ::testing::Test {
protected:
    void SetUp() override { QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open"); }
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }

    PanelWindow &open(QVariant version = QStringLiteral("1.4.2"))
    {
        m_panel = std::make_unique<PanelWindow>(PanelWindow::Content{
            &m_listener, &m_texts, m_shownProbe, &m_actions, std::move(version), [this] { return m_address; },
            m_fingerprint, &m_pairingCode, &m_trustedPhones, &m_autostart});
        m_panel->showAt(QRect(600, 0, 24, 24));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_panel.get()));
        // The window takes the content's height a moment after it is shown;
        // until then a click on the lowest rows would miss it.
        EXPECT_TRUE(QTest::qWaitFor([this] { return m_panel->height() == qRound(m_panel->content()->height()); }));
        return *m_panel;
    }

    QQuickItem *item(const char *name) const
    {
        const QList<QQuickItem *> found = items(m_panel->content(), QString::fromLatin1(name));
        EXPECT_FALSE(found.isEmpty()) << name;
        return found.value(0);
    }
    // By the visual tree: the items a Repeater makes are not QObject
    // children of anything in the view.
    static QList<QQuickItem *> items(QQuickItem *within, const QString &name)
    {
        QList<QQuickItem *> found = allItems(within);
        found.removeIf([&name](const QQuickItem *item) { return item->objectName() != name; });
        return found;
    }
    static QList<QQuickItem *> allItems(QQuickItem *within)
    {
        QList<QQuickItem *> found;
        for (QQuickItem *child : within->childItems())
            found << child << allItems(child);
        return found;
    }
    QString text(const char *name) const { return item(name)->property("text").toString(); }
    // The texts of every row of a list, by the name of the label in the row.
    QStringList rowTexts(const QList<QQuickItem *> &rows, const QString &label) const
    {
        QStringList texts;
        for (QQuickItem *row : rows)
            texts << items(row, label).value(0)->property("text").toString();
        return texts;
    }
    void clickOn(QQuickItem *button) const
    {
        QTest::mouseClick(m_panel->findChild<QQuickWidget *>(), Qt::LeftButton, {}, pointIn(button, 0.5));
    }
    // What the code in the panel should hold: the address, with the
    // pairing secret in the fragment.
    QString pairingAddress() const { return m_address + QStringLiteral("#pair=") + m_pairingCode.secret(); }
    QColor colour(const char *name) const { return item(name)->property("color").value<QColor>(); }
    bool shows(const char *name) const { return item(name)->isVisible(); }

    // Kept beside the build for a person to look at.
    void saveScreenshot(const QString &name) const
    {
        m_panel->render().save(QStringLiteral(QUILLFERN_SCREENSHOT_DIR "/panel-%1.png").arg(name));
    }

    l10n::MacLocalizationManager m_manager{{QStringLiteral("en")},
                                           QStringLiteral(":/l10n"),
                                           QStringLiteral("https://quillfern.example")};
    ScriptedListener m_listener{QStringLiteral("Studio Desk")};
    ScriptedPermission m_permission;
    InputPermissionProbe m_probe{m_permission};
    InputPermissionProbe *m_shownProbe = &m_probe;
    LocalizedTexts m_texts{m_manager};
    PanelActions m_actions{m_manager};
    UrlCatcher m_urls;
    QString m_address = QStringLiteral("https://192.168.1.20:47913/");
    QString m_fingerprint =
        QStringLiteral("0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:0A:1B:2C:3D:4E:5F:60:71:82:93:A4:"
                       "B5:C6:D7:E8:F9");
    control::testing::ManualClock m_clock;
    peer::PairingCode m_pairingCode{m_clock};
    QTemporaryDir m_dataFolder;
    // When the trusted phones are used.
    QDateTime m_now = QDateTime::currentDateTime();
    peer::TrustedPhones m_trustedPhones{
        peer::TrustedPhoneFile(m_dataFolder.filePath(QStringLiteral("trusted-phones.json")), [this] { return m_now; }),
        [this] { return m_fingerprint; }, [this] { return m_now; }};
    QTemporaryDir m_configFolder;
    platform::AutostartEntry m_autostartEntry{m_configFolder.filePath(QStringLiteral("autostart")),
                                              QStringLiteral("/usr/bin/quillfern")};
    AutostartSwitch m_autostart{m_autostartEntry};
    std::unique_ptr<PanelWindow> m_panel;
};

struct StatusCase {
    const char *name;
    const char *phone; // nullptr: none connected
    const char *error; // nullptr: discovery works
    const char *title;
    const char *detail;
    QColor dot;
    bool ring;
    // Green while a phone is connected, whatever the status shows.
    bool greenHeader;
};

class PanelStatus : public PanelFixture, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(PanelStatus, ShowsTheStateOfTheLink)
{
    const StatusCase &c = GetParam();
    if (c.phone) {
        m_listener.connectPhone(QString::fromUtf8(c.phone));
    }
    if (c.error) {
        m_listener.failDiscovery(QString::fromUtf8(c.error));
    }
    open();
    EXPECT_EQ(text("statusTitle"), QString::fromUtf8(c.title));
    // With a phone on and nothing wrong, the list of phones names it.
    const bool listNamesThePhone = c.phone && !c.error;
    EXPECT_EQ(shows("statusDetail"), !listNamesThePhone);
    if (!listNamesThePhone) {
        EXPECT_EQ(text("statusDetail"), QString::fromUtf8(c.detail));
    }
    EXPECT_EQ(shows("phoneList"), c.phone != nullptr);
    if (c.phone) {
        EXPECT_EQ(text("phoneName"), QString::fromUtf8(c.phone));
    }
    EXPECT_EQ(colour("statusDot"), c.dot);
    EXPECT_EQ(shows("pulseRing"), c.ring);
    EXPECT_EQ(item("headerSymbol")->property("color").value<QColor>() == green, c.greenHeader);
    saveScreenshot(QString::fromLatin1(c.name));
}

INSTANTIATE_TEST_SUITE_P(
    States, PanelStatus,
    ::testing::Values(StatusCase{"waiting", nullptr, nullptr, "Waiting for a phone", "Visible to phones as Studio Desk",
                                 orange, true, false},
                      StatusCase{"connected", "Ada's Pixel", nullptr, "Phone connected", "Ada's Pixel", green, false,
                                 true},
                      StatusCase{"error", nullptr, "The network discovery service (avahi-daemon) is not running",
                                 "Phones cannot find this computer",
                                 "The network discovery service (avahi-daemon) is not running", red, false, false},
                      StatusCase{"error-with-phone", "Ada's Pixel", "Name collision",
                                 "Phones cannot find this computer", "Name collision", red, false, true},
                      // Markup in a name a phone chose stays text.
                      StatusCase{"connected-markup-name", "<b>Boss</b>", nullptr, "Phone connected", "<b>Boss</b>",
                                 green, false, true},
                      StatusCase{"connected-empty-name", "", nullptr, "Phone connected", "", green, false, true}),
    [](const auto &info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

TEST_F(PanelFixture, FollowsTheListenerWhileOpen)
{
    open();
    m_listener.connectPhone(QStringLiteral("Pixel"));
    EXPECT_EQ(text("phoneName"), QStringLiteral("Pixel"));
    EXPECT_FALSE(shows("pulseRing"));
    m_listener.failDiscovery(QStringLiteral("Lost"));
    EXPECT_EQ(colour("statusDot"), red);
}

TEST_F(PanelFixture, RingPulsesOnceShown)
{
    open();
    QQuickItem *ring = item("pulseRing");
    EXPECT_TRUE(QTest::qWaitFor([&] { return ring->scale() > 1.2 && ring->opacity() < 0.5; }, 2000));
    // It starts again small: the animation repeats rather than ending large.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ring->scale() < 1.2; }, 2000));
}

TEST_F(PanelFixture, AccessibilityCardFollowsThePermissionWhileShown)
{
    m_permission.granted = false;
    open();
    EXPECT_TRUE(shows("accessibilityCard"));
    EXPECT_EQ(text("accessibilityTitle"), QStringLiteral("Input control is not allowed"));
    saveScreenshot(QStringLiteral("card"));

    // Re-checked every 3 seconds while the panel is on screen: the reason
    // and the way out change with the card still up.
    m_permission.textKey = QString::fromLatin1(control::refusalTexts::portalDeclined);
    m_permission.askable = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return text("accessibilityAction") == QStringLiteral("Ask again"); }, 4500));
    EXPECT_EQ(text("accessibilityTitle"), QStringLiteral("Remote control was not allowed"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_panel->height() == qRound(m_panel->content()->height()); }));
    const int heightWithCard = m_panel->height();

    m_permission.granted = true;
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shows("accessibilityCard"); }, 4500));
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_panel->height() < heightWithCard; }, 1000));

    m_permission.granted = false;
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("accessibilityCard"); }, 4500));
}

// Input works, but not all of it: the card says what is missing, with no
// way out to offer, and goes when nothing is.
TEST_F(PanelFixture, TheCardSaysWhatInputCannotDoWhileItWorks)
{
    m_permission.limitation = QString::fromLatin1(control::limitationTexts::portalNoPaste);
    open();
    ASSERT_TRUE(shows("accessibilityCard"));
    EXPECT_EQ(text("accessibilityTitle"), QStringLiteral("Some characters cannot be typed"));
    EXPECT_TRUE(text("accessibilityBody").contains(QStringLiteral("shares no clipboard")))
        << text("accessibilityBody").toStdString();
    EXPECT_FALSE(shows("accessibilityAction"));
    saveScreenshot(QStringLiteral("card-limitation"));

    m_permission.limitation.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shows("accessibilityCard"); }, 4500));
}

struct CardCase {
    const char *key;
    bool askable;
    const char *title;
    // Words that only this reason's body says.
    std::vector<const char *> bodyPhrases;
    const char *action;
};

class PanelCard : public PanelFixture, public ::testing::WithParamInterface<CardCase> {};

TEST_P(PanelCard, SaysWhyAndOffersTheWayOut)
{
    const CardCase &c = GetParam();
    m_permission.granted = false;
    m_permission.textKey = QString::fromLatin1(c.key);
    m_permission.askable = c.askable;
    open();
    ASSERT_TRUE(shows("accessibilityCard"));
    EXPECT_EQ(text("accessibilityTitle"), QString::fromUtf8(c.title));
    for (const char *phrase : c.bodyPhrases) {
        EXPECT_TRUE(text("accessibilityBody").contains(QString::fromUtf8(phrase)))
            << phrase << " in " << text("accessibilityBody").toStdString();
    }
    EXPECT_EQ(text("accessibilityAction"), QString::fromUtf8(c.action));
    saveScreenshot(QStringLiteral("card-%1").arg(QString::fromLatin1(c.key)));

    clickOn(item("accessibilityAction"));
    if (c.askable) {
        EXPECT_EQ(m_permission.asked, 1);
        EXPECT_TRUE(m_urls.opened.isEmpty());
        // Read again at once rather than at the next check: the desktop asks.
        EXPECT_EQ(text("accessibilityTitle"), QStringLiteral("Allow remote control"));
        EXPECT_EQ(text("accessibilityAction"), QStringLiteral("How to allow it"));
    } else {
        EXPECT_EQ(m_permission.asked, 0);
        EXPECT_EQ(m_urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://quillfern.example/help#input-permission"))});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, PanelCard,
    ::testing::Values(
        CardCase{control::refusalTexts::x11, false, "Input control is not allowed", {"XTEST"}, "How to allow it"},
        // Both ways in: the portal and the udev rule.
        CardCase{control::refusalTexts::uinput,
                 false,
                 "Input control is not allowed",
                 {"remote-desktop portal (GNOME 43 or later, KDE Plasma 5.27 or later)", "/dev/uinput", "udev rule"},
                 "How to allow it"},
        CardCase{control::refusalTexts::portalAsking,
                 false,
                 "Allow remote control",
                 {"the window your desktop shows"},
                 "How to allow it"},
        CardCase{control::refusalTexts::portalAskingAgain,
                 false,
                 "Allow remote control again",
                 {"asks again, as GNOME does after each new login", "the window your desktop shows"},
                 "How to allow it"},
        CardCase{control::refusalTexts::portalDeclined,
                 true,
                 "Remote control was not allowed",
                 {"closed without allowing"},
                 "Ask again"},
        CardCase{control::refusalTexts::portalEnded,
                 true,
                 "Remote control has ended",
                 {"ended remote control"},
                 "Ask again"},
        CardCase{control::refusalTexts::portalFailed,
                 false,
                 "Remote control is not available",
                 {"the log says why"},
                 "How to allow it"},
        // A permission that names no reason, or one the tables do not know
        // (a newer backend's), gets the card's general texts, not keys.
        CardCase{"", false, "Input control is not allowed", {"XTEST", "/dev/uinput"}, "How to allow it"},
        CardCase{"input.unheardOf",
                 false,
                 "Input control is not allowed",
                 {"XTEST", "/dev/uinput"},
                 "How to allow it"}),
    [](const auto &info) {
        std::string name = *info.param.key ? info.param.key : "noReason";
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// The backend a Wayland session gets without a portal or /dev/uinput, as
// main builds it, behind the real panel.
class PanelWithoutAWayIn : public PanelFixture {
protected:
    PanelWithoutAWayIn() { m_shownProbe = &m_backendProbe; }

    static platform::SessionFacts waylandWithoutAWayIn()
    {
        platform::SessionFacts facts;
        facts.sessionType = QStringLiteral("wayland");
        facts.waylandDisplay = "wayland-0";
        facts.uinputPath = QStringLiteral("/dev/uinput");
        return facts;
    }

    control::testing::ScriptedClipboard m_clipboard;
    const std::unique_ptr<platform::InputBackend> m_backend =
        platform::createInputBackend(waylandWithoutAWayIn(), {m_clock, m_clipboard, QDBusConnection::sessionBus()});
    InputPermissionProbe m_backendProbe{m_backend->permission()};
};

TEST_F(PanelWithoutAWayIn, SaysInputIsUnavailableAndOffersOnlyHelp)
{
    ASSERT_EQ(m_backend->kind(), platform::InputBackendKind::none);
    open();
    ASSERT_TRUE(shows("accessibilityCard"));
    EXPECT_EQ(text("accessibilityTitle"),
              m_manager.localizedString(QString::fromLatin1(control::refusalTexts::uinput) + QStringLiteral(".title")));
    EXPECT_EQ(text("accessibilityAction"), QStringLiteral("How to allow it"));
    clickOn(item("accessibilityAction"));
    EXPECT_EQ(m_urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://quillfern.example/help#input-permission"))});
}

TEST_F(PanelFixture, StaysAtItsWidthWithLongTexts)
{
    m_permission.granted = false;
    // The longest reason.
    m_permission.textKey = QString::fromLatin1(control::refusalTexts::uinput);
    m_listener.connectPhone(QString(63, QLatin1Char('W')));
    m_listener.failDiscovery(QStringLiteral("A very long reason why discovery failed, ").repeated(6));
    m_trustedPhones.remember(QString(63, QLatin1Char('W')));
    open();
    EXPECT_EQ(m_panel->content()->width(), 268);
    EXPECT_EQ(m_panel->width(), 268);
    for (const char *name :
         {"statusTitle", "statusDetail", "accessibilityBody", "phoneName", "phoneDetail", "forgetButton"}) {
        const QQuickItem *label = item(name);
        EXPECT_LE(label->mapToItem(m_panel->content(), QPointF(label->width(), 0)).x(), 268) << name;
    }
    saveScreenshot(QStringLiteral("long-texts"));
}

TEST_F(PanelFixture, CodeOpensTheRemoteAndTheFingerprintCanBeCompared)
{
    open();
    EXPECT_EQ(text("remoteTitle"), QStringLiteral("Scan with your phone to open the remote"));
    EXPECT_EQ(text("remoteAddress"), m_address);
    EXPECT_EQ(text("remoteFingerprint"), QStringLiteral("Certificate 0A:1B:2C:3D \u2026 C6:D7:E8:F9"));
    // Whole pixels per module, quiet zone included, as near 180 as that
    // allows without passing it; the panel no wider.
    const int side = QrCode::encode(pairingAddress().toUtf8())->image().width();
    QQuickItem *code = item("remoteCode");
    EXPECT_EQ(static_cast<int>(code->width()) % side, 0);
    EXPECT_EQ(code->height(), code->width());
    EXPECT_LE(code->width(), 180);
    EXPECT_GT(code->width(), 180 - side);
    EXPECT_EQ(m_panel->width(), 268);
    saveScreenshot(QStringLiteral("remote-code"));

    QUILLFERN_REQUIRE_FACILITY(testing::qrReaderAvailable(), "needs zbarimg (zbar-tools) to read the code");
    EXPECT_EQ(testing::readCodes(m_panel->render()), pairingAddress());
}

// Seeing the code on this screen is the approval: it holds a secret that is
// good while the panel shows it, is shown afresh once a phone used it, and
// is never on screen as text.
TEST_F(PanelFixture, CodePairsOnePhoneWhileThePanelShowsIt)
{
    QUILLFERN_REQUIRE_FACILITY(testing::qrReaderAvailable(), "needs zbarimg (zbar-tools) to read the code");
    const auto codeHolds = [this](const QString &address) {
        return QTest::qWaitFor([&] { return testing::readCodes(m_panel->render()) == address; });
    };
    EXPECT_TRUE(m_pairingCode.secret().isEmpty());
    open();
    const QString first = m_pairingCode.secret();
    ASSERT_EQ(first.size(), 43);
    EXPECT_TRUE(codeHolds(m_address + QStringLiteral("#pair=") + first));
    EXPECT_EQ(text("remoteAddress"), m_address);
    for (QQuickItem *label : allItems(m_panel->content())) {
        if (label->inherits("QQuickText")) {
            EXPECT_FALSE(label->property("text").toString().contains(first))
                << label->property("text").toString().toStdString();
        }
    }

    // The phone that scanned it is in; the code the next one scans, in the
    // smaller size while a phone is listed, is another.
    ASSERT_TRUE(m_pairingCode.redeem(first, QStringLiteral("192.0.2.7")));
    m_listener.connectPhone(QStringLiteral("Ada's Pixel"));
    const QString second = m_pairingCode.secret();
    EXPECT_NE(second, first);
    EXPECT_TRUE(codeHolds(m_address + QStringLiteral("#pair=") + second));
    saveScreenshot(QStringLiteral("remote-code-after-pairing"));

    // A photo of the code taken while the panel was open opens nothing
    // once it is closed, nor once it opens again with a new code.
    m_panel->hide();
    EXPECT_TRUE(m_pairingCode.secret().isEmpty());
    EXPECT_FALSE(m_pairingCode.redeem(second, QStringLiteral("192.0.2.8")));
    m_panel->showAt(QRect(600, 0, 24, 24));
    const QString third = m_pairingCode.secret();
    EXPECT_FALSE(third.isEmpty());
    EXPECT_NE(third, second);
    EXPECT_FALSE(m_pairingCode.redeem(second, QStringLiteral("192.0.2.8")));
    EXPECT_TRUE(codeHolds(m_address + QStringLiteral("#pair=") + third));

    m_panel.reset();
    EXPECT_TRUE(m_pairingCode.secret().isEmpty());
}

TEST_F(PanelFixture, ListsTrustedPhonesAndForgetsTheOneChosen)
{
    open();
    EXPECT_FALSE(shows("trustedList"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_panel->height() == qRound(m_panel->content()->height()); }));
    const int heightWithoutList = m_panel->height();

    const QDate today = QDate::currentDate();
    m_now = QDateTime(QDate(2024, 2, 29), QTime(23, 59));
    const QString tablet = m_trustedPhones.remember(QStringLiteral("Bo's tablet")).credential;
    m_now = QDateTime(today, QTime(9, 5));
    const QString phone = m_trustedPhones.remember(QStringLiteral("Anna's phone")).credential;

    // Listed at once in the open panel, the most recently used first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows("trustedList"); }));
    EXPECT_EQ(text("trustedTitle"), QStringLiteral("Trusted phones"));
    QList<QQuickItem *> rows = items(m_panel->content(), QStringLiteral("trustedRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rowTexts(rows, QStringLiteral("phoneName")),
              (QStringList{QStringLiteral("Anna's phone"), QStringLiteral("Bo's tablet")}));
    const QStringList details = rowTexts(rows, QStringLiteral("phoneDetail"));
    EXPECT_EQ(details[0], QStringLiteral("last used 09:05"));
    // Another day's use shows its date alone.
    EXPECT_TRUE(details[1].startsWith(QStringLiteral("last used "))) << details[1].toStdString();
    EXPECT_TRUE(details[1].contains(QStringLiteral("2024"))) << details[1].toStdString();
    EXPECT_FALSE(details[1].contains(QStringLiteral("23:59"))) << details[1].toStdString();
    EXPECT_EQ(m_panel->width(), 268);
    // The window grows to the list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_panel->height() == qRound(m_panel->content()->height()); }));
    saveScreenshot(QStringLiteral("trusted-phones"));

    clickOn(items(rows[0], QStringLiteral("forgetButton")).value(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return items(m_panel->content(), QStringLiteral("trustedRow")).size() == 1; }));
    EXPECT_EQ(m_trustedPhones.recognise(phone).standing, peer::TrustedPhones::Standing::forgotten);
    EXPECT_EQ(m_trustedPhones.recognise(tablet).standing, peer::TrustedPhones::Standing::trusted);
    rows = items(m_panel->content(), QStringLiteral("trustedRow"));
    EXPECT_EQ(rowTexts(rows, QStringLiteral("phoneName")), QStringList{QStringLiteral("Bo's tablet")});

    clickOn(items(rows[0], QStringLiteral("forgetButton")).value(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !shows("trustedList"); }));
    EXPECT_EQ(m_trustedPhones.recognise(tablet).standing, peer::TrustedPhones::Standing::forgotten);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_panel->height() == heightWithoutList; }));
}

// Without a tray the panel is an ordinary window that says how to get one;
// once at the icon it is the popup again, without the advice.
TEST_F(PanelFixture, StandsInAsAWindowAndSaysHowToGetATray)
{
    PanelWindow &panel = open();
    panel.hide();
    panel.showAsWindow(QStringLiteral("Add a tray."));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.windowType(), Qt::Window);
    EXPECT_TRUE(shows("trayAdvice"));
    EXPECT_EQ(text("trayAdvice"), QStringLiteral("Add a tray."));
    EXPECT_FALSE(m_pairingCode.secret().isEmpty());
    saveScreenshot(QStringLiteral("window"));
    // The window follows a switch to a dark theme as the popup does.
    const QPalette light = QGuiApplication::palette();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    QGuiApplication::setPalette(dark);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return m_panel->content()->property("color").value<QColor>() == QColor(0x24, 0x24, 0x24); }));
    saveScreenshot(QStringLiteral("window-dark"));
    QGuiApplication::setPalette(light);

    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    // Whatever showed the code while the window was up is done with it.
    EXPECT_TRUE(m_pairingCode.secret().isEmpty());

    panel.showAt(QRect(600, 0, 24, 24));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.windowType(), Qt::Popup);
    EXPECT_FALSE(shows("trayAdvice"));
}

TEST_F(PanelFixture, TheWholeFingerprintIsAClickAway)
{
    open();
    auto *view = m_panel->findChild<QQuickWidget *>();
    QTest::mouseClick(view, Qt::LeftButton, {}, pointIn(item("remoteFingerprint"), 0.5));
    EXPECT_EQ(text("remoteFingerprint"), QStringLiteral("Certificate ") + m_fingerprint);
    EXPECT_EQ(m_panel->width(), 268);
    saveScreenshot(QStringLiteral("whole-fingerprint"));

    QTest::mouseClick(view, Qt::LeftButton, {}, pointIn(item("remoteFingerprint"), 0.5));
    EXPECT_EQ(text("remoteFingerprint"), QStringLiteral("Certificate 0A:1B:2C:3D \u2026 C6:D7:E8:F9"));
}

// Everyone who controls this computer is listed, each with a way to cut
// them off, not only the phone that came last.
TEST_F(PanelFixture, ListsEveryPhoneAndDisconnectsTheOneChosen)
{
    const QDateTime today = QDateTime::currentDateTime();
    m_listener.connectPhone(QStringLiteral("Ada's Pixel"), QDateTime(today.date(), QTime(9, 5)));
    m_listener.connectPhone(QStringLiteral("Bo's tablet"), QDateTime(QDate(2024, 2, 29), QTime(23, 59)));
    open();

    const QList<QQuickItem *> rows = items(m_panel->content(), QStringLiteral("phoneRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rowTexts(rows, QStringLiteral("phoneName")),
              (QStringList{QStringLiteral("Ada's Pixel"), QStringLiteral("Bo's tablet")}));
    const QStringList details = rowTexts(rows, QStringLiteral("phoneDetail"));
    EXPECT_EQ(details[0], QStringLiteral("192.0.2.7 \u00b7 since 09:05"));
    // Another day's link shows its date alone.
    EXPECT_TRUE(details[1].startsWith(QStringLiteral("192.0.2.8 \u00b7 since "))) << details[1].toStdString();
    EXPECT_TRUE(details[1].contains(QStringLiteral("2024"))) << details[1].toStdString();
    EXPECT_FALSE(details[1].contains(QStringLiteral("23:59"))) << details[1].toStdString();
    saveScreenshot(QStringLiteral("two-phones"));

    clickOn(items(rows[1], QStringLiteral("disconnectButton")).value(0));
    EXPECT_EQ(m_listener.disconnected, (QList<quint64>{2}));
}

TEST_F(PanelFixture, AddressIsLookedUpAgainEachTimeThePanelOpens)
{
    m_address.clear();
    open();
    EXPECT_EQ(text("remoteTitle"), QStringLiteral("Connect this computer to a network to open the remote on a phone."));
    EXPECT_FALSE(shows("remoteCode"));
    EXPECT_FALSE(shows("remoteAddress"));
    EXPECT_FALSE(shows("remoteFingerprint"));
    saveScreenshot(QStringLiteral("remote-offline"));

    m_panel->hide();
    m_address = QStringLiteral("https://10.1.2.3:50000/");
    m_panel->showAt(QRect(600, 0, 24, 24));
    EXPECT_EQ(text("remoteAddress"), m_address);
    EXPECT_TRUE(shows("remoteCode"));
}

TEST_F(PanelFixture, VersionBadgeOnlyForText)
{
    const std::pair<QVariant, bool> cases[] = {
        {QStringLiteral("2.0.1"), true},
        {QVariant(), false},
        {QVariant(3), false},
    };
    for (const auto &[version, badge] : cases) {
        open(version);
        EXPECT_EQ(shows("versionBadge"), badge) << version.toString().toStdString();
    }
}

TEST_F(PanelFixture, MissingTableShowsKeys)
{
    QTemporaryDir noTables;
    l10n::MacLocalizationManager bare({QStringLiteral("fr")}, noTables.path(), QStringLiteral("https://x.example"));
    LocalizedTexts texts(bare);
    m_panel = std::make_unique<PanelWindow>(PanelWindow::Content{
        &m_listener, &texts, &m_probe, &m_actions, {}, {}, {}, &m_pairingCode, &m_trustedPhones, &m_autostart});
    EXPECT_EQ(text("statusTitle"), QStringLiteral("status.waiting"));
    // The key has no placeholder, so the name does not appear.
    EXPECT_EQ(text("statusDetail"), QStringLiteral("status.visible"));
    EXPECT_EQ(item("helpRow")->property("label").toString(), QStringLiteral("menu.help"));
}

TEST_F(PanelFixture, RowsLightUnderThePointerAndActAnywhereOnTheirLine)
{
    m_permission.granted = false;
    open();
    auto *view = m_panel->findChild<QQuickWidget *>();
    QQuickItem *help = item("helpRow");
    QQuickItem *quit = item("quitRow");

    // The wait ends as soon as the row lights; on a loaded machine (a
    // ctest -j15 run) that took over a second.
    QTest::mouseMove(view, pointIn(help, 0.6));
    EXPECT_TRUE(QTest::qWaitFor([&] { return help->property("hovered").toBool(); }, 10000));
    QTest::mouseMove(view, pointIn(quit, 0.6));
    EXPECT_TRUE(QTest::qWaitFor([&] { return quit->property("hovered").toBool(); }, 10000));
    EXPECT_FALSE(help->property("hovered").toBool());

    // The empty middle of the row counts.
    QTest::mouseClick(view, Qt::LeftButton, {}, pointIn(help, 0.6));
    QSignalSpy quits(&m_actions, &PanelActions::quitRequested);
    QTest::mouseClick(view, Qt::LeftButton, {}, pointIn(quit, 0.6));
    QTest::mouseClick(view, Qt::LeftButton, {}, pointIn(item("accessibilityAction"), 0.5));

    EXPECT_EQ(m_urls.opened, (QList<QUrl>{QUrl(QStringLiteral("https://quillfern.example/help")),
                                          QUrl(QStringLiteral("https://quillfern.example/help#input-permission"))}));
    EXPECT_EQ(quits.count(), 1);
    // Nothing closes the panel but an outside click.
    EXPECT_TRUE(m_panel->isVisible());
}

// Counts the warnings of one logging category while it lives.
class WarningCounter {
public:
    explicit WarningCounter(const char *category)
    {
        s_category = category;
        s_count = 0;
        m_previous = qInstallMessageHandler(&WarningCounter::handle);
    }
    ~WarningCounter() { qInstallMessageHandler(m_previous); }
    WarningCounter(const WarningCounter &) = delete;
    WarningCounter &operator=(const WarningCounter &) = delete;

    int count() const { return s_count; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &)
    {
        if (type == QtWarningMsg && context.category != nullptr && std::strcmp(context.category, s_category) == 0) {
            ++s_count;
        }
    }

    static inline const char *s_category = nullptr;
    static inline int s_count = 0;
    QtMessageHandler m_previous;
};

TEST_F(PanelFixture, AutostartRowFollowsTheEntryAndTogglesIt)
{
    open();
    QQuickItem *row = item("autostartRow");
    EXPECT_EQ(row->property("label").toString(), QStringLiteral("Start with my session"));
    EXPECT_FALSE(row->property("checked").toBool());
    EXPECT_FALSE(row->findChild<QQuickItem *>(QStringLiteral("rowProblem"))->isVisible());
    saveScreenshot(QStringLiteral("autostart-off"));

    clickOn(row);
    EXPECT_TRUE(m_autostartEntry.isEnabled());
    EXPECT_TRUE(row->property("checked").toBool());
    saveScreenshot(QStringLiteral("autostart-on"));

    // Switched off elsewhere while the panel was closed: it shows so when
    // the panel opens again.
    m_panel->hide();
    QString error;
    ASSERT_TRUE(m_autostartEntry.setEnabled(false, &error)) << error.toStdString();
    m_panel->showAt(QRect(600, 0, 24, 24));
    EXPECT_FALSE(row->property("checked").toBool());

    clickOn(row);
    EXPECT_TRUE(m_autostartEntry.isEnabled());
    clickOn(row);
    EXPECT_FALSE(m_autostartEntry.isEnabled());
    EXPECT_FALSE(row->property("checked").toBool());
}

TEST_F(PanelFixture, AutostartRowShowsAFailureAndKeepsTheRealState)
{
    // A file where the folder should be: nothing can be written.
    QFile blocker(m_configFolder.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    open();
    QQuickItem *row = item("autostartRow");
    QQuickItem *problem = row->findChild<QQuickItem *>(QStringLiteral("rowProblem"));
    const int heightBefore = m_panel->height();

    WarningCounter warnings("quillfern.autostart");
    clickOn(row);
    EXPECT_FALSE(row->property("checked").toBool());
    EXPECT_TRUE(problem->isVisible());
    EXPECT_EQ(problem->property("text").toString(), QStringLiteral("Could not change this; the log says why."));
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_panel->height() > heightBefore; }));
    EXPECT_EQ(m_panel->width(), 268);
    saveScreenshot(QStringLiteral("autostart-failed"));

    // Opened again, the panel shows the state afresh, without the old news.
    m_panel->hide();
    m_panel->showAt(QRect(600, 0, 24, 24));
    EXPECT_FALSE(problem->isVisible());
}

TEST_F(PanelFixture, QuitRowHasNoTrailingSymbol)
{
    open();
    EXPECT_TRUE(item("helpRow")->findChild<QQuickItem *>(QStringLiteral("trailingSymbol"))->isVisible());
    EXPECT_FALSE(item("quitRow")->findChild<QQuickItem *>(QStringLiteral("trailingSymbol"))->isVisible());
}

} // namespace
} // namespace quillfern::ui

#include "PanelWindowTest.moc"
