#include "RecordingTrayHost.h"
#include "RequireFacility.h"
#include "RunningApp.h"
#include "WaitUntil.h"
#include "WaylandDesktop.h"
#include "platform/linux/autostart/AutostartEntry.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace quillfern::e2e {
namespace {

using namespace std::chrono_literals;

const QString screenshotDirectory = QStringLiteral(QUILLFERN_SCREENSHOT_DIR);

// A tray in the top-right corner of the test display, as a panel of a
// desktop would hold one.
class TrayHost {
public:
    // Ends the tray with the test that started it, so that a later test which expects no tray does
    // not find this one.
    ~TrayHost()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    static bool available() { return !QStandardPaths::findExecutable(QStringLiteral("trayer")).isEmpty(); }

    // Where the tray sits once it is up.
    std::optional<QRect> start()
    {
        m_process.start(QStringLiteral("trayer"),
                        {"--edge", "top", "--align", "right", "--widthtype", "request", "--height", "48",
                         "--SetDockType", "true", "--transparent", "false"});
        // A started process has no window yet, so the place is taken from the window itself, for
        // which it waits up to 10 seconds. Nothing is returned when the program cannot start or
        // shows no window.
        return m_process.waitForStarted() ? visibleWindow(QStringLiteral("panel"), 10s) : std::nullopt;
    }

private:
    QProcess m_process;
};

// The area is in screen coordinates, and the picture is left in the screenshot folder under
// `name`. A repeated grab with the same name writes to the same path, so polling leaves one
// picture and not a series. The check is an EXPECT because an ASSERT cannot be used in a function
// that returns a value.
QImage grab(const QRect &area, const QString &name)
{
    const QString path = screenshotDirectory + QLatin1Char('/') + name + QStringLiteral(".png");
    const Finished grabbed = runToEnd(QStringLiteral(QUILLFERN_SCREEN_GRAB_PATH),
                                      {path, QString::number(area.x()), QString::number(area.y()),
                                       QString::number(area.width()), QString::number(area.height())},
                                      10s);
    EXPECT_EQ(grabbed.exitCode, 0) << grabbed.standardError.toStdString();
    return QImage(path);
}

// Pixels of a saturated blue like the desktop's accent colour, which only
// the connected icon has.
int accentPixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Blue must be strong and also clearly above red, which keeps white and grey out. Blue
            // 200 with red 100 counts, as 200 is more than 160; white has 255 for both and fails
            // against 315.
            count += c.blue() > 150 && c.blue() > c.red() + 60;
        }
    }
    return count;
}

// Moves and clicks in one xdotool run, with button 1 as the left one. The point is in screen
// coordinates, so a place found in a screenshot needs the window's corner added first.
void clickAt(QPoint point)
{
    EXPECT_EQ(runToEnd(QStringLiteral("xdotool"),
                       {"mousemove", QString::number(point.x()), QString::number(point.y()), "click", "1"}, 5s)
                  .exitCode,
              0);
}

// The text a person would read in a screenshot. The panel's small type is
// read at twice its size, where the reader no longer takes letters that
// touch for others ("Pixel" for "Riel").
QString readText(const QString &screenshot)
{
    const QString enlarged = screenshot + QStringLiteral(".2x.png");
    const QImage image(screenshot);
    // An image that could not be loaded is null and cannot be saved, so a missing screenshot reads
    // as empty text. A caller that polls then simply tries again.
    if (!image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(enlarged)) {
        return {};
    }
    // The "-" makes tesseract write the text to standard output instead of a file.
    return runToEnd(QStringLiteral("tesseract"), {enlarged, "-"}, 30s).standardOutput;
}

// Where tesseract reads `word` in the screenshot, in its coordinates.
std::optional<QPoint> wordCentre(const QString &screenshot, const QString &word)
{
    // Sparse text: the panel is rows of words, not a page.
    const QString table =
        runToEnd(QStringLiteral("tesseract"), {screenshot, "-", "--psm", "11", "tsv"}, 30s).standardOutput;
    for (const QString &line : table.split(QLatin1Char('\n'))) {
        // level, page, block, paragraph, line, word, left, top, width, height, confidence, text
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Rows with another number of columns are passed over, and the word must match as a whole,
        // so "sessions" would not be taken for "session". The first match wins.
        if (fields.size() == 12 && fields[11].trimmed() == word) {
            // A word at left 100, top 40 that is 60 wide and 20 high has its centre at 129, 49,
            // since QRect counts the last pixel as part of the rectangle and rounds down.
            return QRect(fields[6].toInt(), fields[7].toInt(), fields[8].toInt(), fields[9].toInt()).center();
        }
    }
    return std::nullopt;
}

const QString panelTitle = QStringLiteral("Quillfern panel");
const QRect screenArea(0, 0, 1280, 800);

bool qrReaderAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty();
}

// What a QR reader we did not write finds in the screenshot.
QString codeIn(const QString &screenshot)
{
    return runToEnd(QStringLiteral("zbarimg"), {"--quiet", "--raw", screenshot}, 20s).standardOutput.trimmed();
}

// As a user closes the panel's window with the keyboard.
void closePanelWindow()
{
    runToEnd(QStringLiteral("xdotool"),
             {"search", "--onlyvisible", "--name", "^" + panelTitle + "$", "windowfocus", "--sync"}, 5s);
    runToEnd(QStringLiteral("xdotool"), {"key", "--clearmodifiers", "Escape"}, 5s);
}

// Whether anything is drawn in the area: an empty tray is one colour.
bool showsSomething(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != image.pixel(0, 0)) {
                return true;
            }
        }
    }
    return false;
}

// Starts the application again, as the menu would while it runs.
void launchAgain()
{
    QProcess second;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(QUILLFERN_APP_PATH), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
}

class TrayEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(desktopToolsAvailable(), "needs an X display (DISPLAY) and xdotool");
    }

    // A phone that joins under `name` and stays until the test ends.
    void joinAndApprove(QProcess &phone, const QString &name)
    {
        phone.setProcessChannelMode(QProcess::SeparateChannels);
        // The phone has to be started before the prompt is looked for, as its request is what
        // brings the prompt up. The caller owns the process and so decides how long the phone
        // stays connected.
        phone.start(QStringLiteral(QUILLFERN_REMOTE_PATH),
                    {"--host", "127.0.0.1", "--port", QString::number(app.port()), "--name", name, "--timeout", "30"});
        ASSERT_TRUE(phone.waitForStarted());
        ASSERT_TRUE(app.pressOnPrompt(QStringLiteral("alt+a"), 20s)) << app.output().toStdString();
        QString said;
        // A hundred rounds of at most 200 ms give the phone about 20 seconds. The text is added up
        // because the word may arrive in pieces.
        for (int i = 0; i < 100 && !said.contains(QStringLiteral("accepted")); ++i) {
            phone.waitForReadyRead(200);
            said += QString::fromUtf8(phone.readAllStandardError());
        }
        ASSERT_TRUE(said.contains(QStringLiteral("accepted"))) << said.toStdString();
    }

    // Built anew for each test, so no test sees the home or settings of another. Nothing runs
    // until the test calls start(), which leaves time to set the environment.
    RunningApp app;
};

TEST_F(TrayEndToEndTest, IconFollowsThePhoneAndThePanelNamesIt)
{
    QUILLFERN_REQUIRE_FACILITY(TrayHost::available(), "needs a tray host (trayer)");
    QUILLFERN_REQUIRE_FACILITY(!QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty(),
                               "needs tesseract to read the panel");
    TrayHost tray;
    // The tray has to be up before the application starts, because the test expects no complaint
    // about a missing icon right after the start.
    const std::optional<QRect> trayArea = tray.start();
    ASSERT_TRUE(trayArea);
    // One and a half times the size, as on a HiDPI screen: the icon is drawn
    // scaled and the panel's text is large enough to read back reliably,
    // while the whole panel, code and all, still fits below the icon on the
    // test's 1280 by 800 screen.
    app.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    EXPECT_FALSE(app.output().contains(QStringLiteral("icon cannot be shown")));

    QRect iconArea;
    // The tray grows to take the icon in.
    quillfern::testing::waitUntil(
        [&] {
            // A width of 30 pixels or more is taken as the sign that the icon has arrived. The
            // area is kept for the later clicks and grabs.
            if (const auto area = visibleWindow(QStringLiteral("panel"), 0ms); area && area->width() >= 30) {
                iconArea = *area;
            }
            return iconArea.isValid();
        },
        5s);
    ASSERT_TRUE(iconArea.isValid());
    // No blue pixel at all is the state before a phone joins. The same area must show more than
    // 100 with the phone connected and none again after it has left.
    EXPECT_EQ(accentPixels(grab(iconArea, QStringLiteral("e2e-tray-waiting"))), 0);
    clickAt(iconArea.center());
    const std::optional<QRect> waitingPanel = visibleWindow(QStringLiteral("Quillfern panel"), 5s);
    ASSERT_TRUE(waitingPanel);
    grab(*waitingPanel, QStringLiteral("e2e-panel-waiting"));
    // The click on the icon closes what it opened.
    clickAt(iconArea.center());
    EXPECT_TRUE(QTest::qWaitFor([] { return !visibleWindow(QStringLiteral("Quillfern panel"), 0ms); }, 3000));

    QProcess phone;
    joinAndApprove(phone, QStringLiteral("Pixel Seven"));
    // The icon changes some time after the phone was accepted, so the area is grabbed anew until
    // it has turned blue.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return accentPixels(grab(iconArea, QStringLiteral("e2e-tray-connected"))) > 100; }, 5000));

    clickAt(iconArea.center());
    const std::optional<QRect> panel = visibleWindow(QStringLiteral("Quillfern panel"), 5s);
    ASSERT_TRUE(panel);
    EXPECT_GT(panel->top(), iconArea.top());
    // Read back once the panel has drawn its rows.
    QString text;
    quillfern::testing::waitUntil(
        [&] {
            // Both texts must be found in the same grab, so a half-drawn panel is read again. The
            // last text read is kept for the messages of the checks below.
            grab(*panel, QStringLiteral("e2e-panel-connected"));
            text = readText(screenshotDirectory + QStringLiteral("/e2e-panel-connected.png"));
            return text.contains(QStringLiteral("Pixel Seven")) && text.contains(QStringLiteral("Quit Quillfern"));
        },
        10s);
    EXPECT_TRUE(text.contains(QStringLiteral("Pixel Seven"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Quit Quillfern"))) << text.toStdString();

    // A click anywhere else closes it.
    clickAt(QPoint(200, 600));
    EXPECT_TRUE(QTest::qWaitFor([] { return !visibleWindow(QStringLiteral("Quillfern panel"), 0ms); }, 3000));

    // Killing the phone gives it no chance to say goodbye, so the icon has to follow a connection
    // that simply breaks off.
    phone.kill();
    phone.waitForFinished();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return accentPixels(grab(iconArea, QStringLiteral("e2e-tray-left"))) == 0; }, 5000));
}

// A desktop without a tray shows the panel as a window from the start, and
// again at every launch after it was closed; a tray that starts later gets
// the icon, and the panel opens at it from then on.
TEST_F(TrayEndToEndTest, WithoutATrayThePanelIsAWindowUntilATrayComes)
{
    QUILLFERN_REQUIRE_FACILITY(TrayHost::available(), "needs a tray host (trayer)");
    QUILLFERN_REQUIRE_FACILITY(qrReaderAvailable(), "needs zbarimg (zbar-tools) to read the panel's code");
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    QElapsedTimer sinceStart;
    sinceStart.start();

    const std::optional<QRect> window = visibleWindow(panelTitle, 10s);
    ASSERT_TRUE(window) << app.latestOutput().toStdString();
    EXPECT_TRUE(screenArea.contains(*window))
        << window->x() << "," << window->y() << " " << window->width() << "x" << window->height();
    const QString screenshot = screenshotDirectory + QStringLiteral("/e2e-panel-window.png");
    QString code;
    quillfern::testing::waitUntil(
        [&] {
            grab(*window, QStringLiteral("e2e-panel-window"));
            code = codeIn(screenshot);
            return !code.isEmpty();
        },
        10s);
    const QRegularExpression webRemote(
        QStringLiteral("^https://\\d+\\.\\d+\\.\\d+\\.\\d+:%1/#pair=[A-Za-z0-9_-]{43}$").arg(app.port()));
    EXPECT_TRUE(webRemote.match(code).hasMatch()) << code.toStdString();

    closePanelWindow();
    EXPECT_TRUE(QTest::qWaitFor([] { return !visibleWindow(panelTitle, 0ms); }, 3000));
    EXPECT_TRUE(app.isRunning());
    ASSERT_NO_FATAL_FAILURE(launchAgain());
    EXPECT_TRUE(visibleWindow(panelTitle, 5s));
    closePanelWindow();
    EXPECT_TRUE(QTest::qWaitFor([] { return !visibleWindow(panelTitle, 0ms); }, 3000));

    QTest::qWait(static_cast<int>(std::max<qint64>(0, 5000 - sinceStart.elapsed())));
    TrayHost tray;
    ASSERT_TRUE(tray.start());
    QRect iconArea;
    EXPECT_TRUE(quillfern::testing::waitUntil(
        [&] {
            if (const auto area = visibleWindow(QStringLiteral("panel"), 0ms);
                area && showsSomething(grab(*area, QStringLiteral("e2e-tray-late")))) {
                iconArea = *area;
            }
            return iconArea.isValid();
        },
        10s));
    ASSERT_NO_FATAL_FAILURE(launchAgain());
    const std::optional<QRect> atIcon = visibleWindow(panelTitle, 5s);
    ASSERT_TRUE(atIcon);
    EXPECT_GE(atIcon->top(), iconArea.bottom()) << "opened at " << atIcon->y() << ", tray at " << iconArea.y();
    grab(*atIcon, QStringLiteral("e2e-panel-after-late-tray"));
}

TEST_F(TrayEndToEndTest, WithoutATrayTheLinkStillWorks)
{
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    EXPECT_TRUE(quillfern::testing::waitUntil(
        [&] { return app.output().contains(QStringLiteral("the Quillfern icon cannot be shown")); }, 5s));
    EXPECT_EQ(app.output().count(QStringLiteral("the Quillfern icon cannot be shown")), 1)
        << app.output().toStdString();

    // Puts the pointer at a known place first. Answering the prompt only focuses a window and
    // presses keys, so the pointer is still there when the phone moves it.
    ASSERT_EQ(runToEnd(QStringLiteral("xdotool"), {"mousemove", "500", "500"}, 5s).exitCode, 0);
    QProcess phone;
    joinAndApprove(phone, QStringLiteral("No Tray Phone"));
    phone.write("{\"type\":\"move\",\"dx\":20,\"dy\":10}\n");
    // Ends the phone's input after the one message, then the test waits for it to finish before it
    // looks at the pointer.
    phone.closeWriteChannel();
    ASSERT_TRUE(phone.waitForFinished(30000));
    // The pointer is expected to go half the distance sent: 500 plus half of 20 is 510, and 500
    // plus half of 10 is 505.
    EXPECT_EQ(pointerPosition(), (std::pair{510, 505}));
}

TEST_F(TrayEndToEndTest, SecondStartOpensTheRunningPanelAndLeaves)
{
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    QProcess second;
    // The second process gets the machine's own home and not the temporary one of the first, so
    // the running application has to be found across different homes.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(QUILLFERN_APP_PATH), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(second.readAllStandardError()).contains(QStringLiteral("already running")));
    // The second process has already ended here, so the panel can only belong to the first.
    EXPECT_TRUE(visibleWindow(QStringLiteral("Quillfern panel"), 5s));
}

// On Wayland the tray is a StatusNotifier host on the session bus, which a
// desktop may start after the applications of the session: its icon must
// reach it without a restart, although Qt looks for a tray only once.
TEST(WaylandTrayEndToEnd, ATrayThatComesAfterTheStartGetsTheIcon)
{
    WaylandDesktop desktop;
    QString failure;
    const bool started = desktop.start(&failure);
    QUILLFERN_REQUIRE_FACILITY(started, "a headless GNOME desktop: " + failure.toStdString());
    RunningApp app;
    for (const char *name : {"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "XDG_SESSION_TYPE",
                             "XDG_CURRENT_DESKTOP"}) {
        app.setEnvironment(QString::fromLatin1(name), desktop.value(QString::fromLatin1(name)));
    }
    app.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    EXPECT_TRUE(quillfern::testing::waitUntil(
        [&] { return app.latestOutput().contains(QStringLiteral("the Quillfern icon cannot be shown")); }, 10s))
        << app.output().toStdString();

    QTest::qWait(5000);
    QDBusConnection bus = QDBusConnection::connectToBus(desktop.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")),
                                                        QStringLiteral("tray"));
    ASSERT_TRUE(bus.isConnected());
    {
        quillfern::testing::RecordingTrayHost tray(bus);
        ASSERT_TRUE(tray.start());
        EXPECT_TRUE(quillfern::testing::waitUntil([&] { return !tray.items().isEmpty(); }, 10s))
            << app.latestOutput().toStdString();
        ASSERT_EQ(tray.items().size(), 1) << tray.items().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(tray.itemProperty(tray.items().constFirst(), QStringLiteral("Status")).toString(),
                  QStringLiteral("Active"));
        EXPECT_TRUE(app.latestOutput().contains(QStringLiteral("A system tray is there now")))
            << app.output().toStdString();
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("tray"));
}

TEST(CommandLineEndToEnd, HelpAndVersionNeedNoDisplay)
{
    struct Case {
        QStringList arguments;
        int exitCode;
        QString printed;
    };
    // The version is compared with its line end, so nothing may follow it on that line. For the
    // help only the beginning is fixed, which leaves its list of options free to change.
    const Case cases[] = {
        {{"--version"}, 0, QStringLiteral("quillfern " QUILLFERN_VERSION "\n")},
        {{"-h"}, 0, QStringLiteral("Usage: quillfern")},
    };
    for (const Case &c : cases) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUILLFERN_APP_PATH), c.arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), c.exitCode);
        EXPECT_TRUE(QString::fromUtf8(process.readAllStandardOutput()).startsWith(c.printed))
            << c.arguments.join(' ').toStdString();
    }
}

// The row writes the entry that starts this very program into the folder
// the session reads, and removes it again.
TEST_F(TrayEndToEndTest, AutostartRowWritesTheEntryForThisProgram)
{
    QUILLFERN_REQUIRE_FACILITY(!QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty(),
                               "needs tesseract to find the row");
    // Large enough to read back reliably.
    app.setEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    // A second start opens the panel, tray or not.
    QProcess second;
    // This process needs neither the scale nor the language set above, as the panel is drawn by
    // the first one.
    second.start(QStringLiteral(QUILLFERN_APP_PATH), {});
    ASSERT_TRUE(second.waitForFinished(20000));
    const std::optional<QRect> panel = visibleWindow(QStringLiteral("Quillfern panel"), 5s);
    ASSERT_TRUE(panel);
    const QString screenshot = screenshotDirectory + QStringLiteral("/e2e-panel-autostart.png");
    std::optional<QPoint> label;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            grab(*panel, QStringLiteral("e2e-panel-autostart"));
            // One word of the row's label is enough to find it, and a click on the label works the
            // row.
            label = wordCentre(screenshot, QStringLiteral("session"));
            return label.has_value();
        },
        10000))
        << readText(screenshot).toStdString();

    // The folder lies in the application's temporary home, so the test leaves the autostart
    // entries of the real user alone.
    const QString entry = app.configFolder() + QStringLiteral("/autostart/quillfern.desktop");
    // A file that does not exist yet reads as empty text, so the check below can poll from before
    // the entry is written.
    const auto entryText = [&entry] {
        QFile file(entry);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    // The label's place counts from the corner of the grabbed panel, so the panel's own position
    // is added to get a point on the screen. The second click uses the same point and relies on
    // the panel staying open where it was.
    clickAt(panel->topLeft() + *label);
    // The line ends on both sides make this match a complete line, so a longer command that merely
    // begins with this program would fail.
    const QString exec =
        QStringLiteral("\nExec=%1\n").arg(platform::AutostartEntry::execValue(QStringLiteral(QUILLFERN_APP_PATH)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return entryText().contains(exec); }, 5000)) << entryText().toStdString();
    clickAt(panel->topLeft() + *label);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(entry); }, 5000));
}

// Outside a desktop session the application says in one line what is
// missing and ends, where the toolkit would abort and dump core.
TEST(CommandLineEndToEnd, WithoutADesktopSaysWhatIsMissing)
{
    int unused = 150;
    // A display counts as unused only when it has neither a socket nor a lock file. If 150 has
    // either of them, 151 is tried next, and so on.
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(unused))
           || QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(unused))) {
        ++unused;
    }
    const QString unusedDisplay = QStringLiteral(":%1").arg(unused);
    QTemporaryDir home;
    struct Case {
        std::map<QString, QString> variables;
        QString named;
    };
    const Case cases[] = {
        {{}, QStringLiteral("neither DISPLAY nor WAYLAND_DISPLAY is set")},
        {{{"DISPLAY", unusedDisplay}}, QStringLiteral("DISPLAY=") + unusedDisplay},
        {{{"WAYLAND_DISPLAY", "wayland-gone"}}, QStringLiteral("WAYLAND_DISPLAY=wayland-gone")},
        {{{"QT_QPA_PLATFORM", "xcb"}}, QStringLiteral("DISPLAY is not set")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.named.toStdString());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // All three are cleared first, so that a case holds only the variables it names and the
        // machine's own session cannot supply the rest.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            environment.remove(QString::fromLatin1(name));
        }
        environment.insert(QStringLiteral("HOME"), home.path());
        // Wayland looks for its sockets in this folder, so an empty one makes sure that
        // "wayland-gone" leads nowhere.
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        for (const auto &[name, value] : c.variables) {
            environment.insert(name, value);
        }
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUILLFERN_APP_PATH), {});
        ASSERT_TRUE(process.waitForFinished(20000));
        // An abort would be reported as a crash, so this separates a deliberate exit with code 1
        // from the toolkit giving up.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
        const QString said = QString::fromUtf8(process.readAllStandardError());
        const QStringList lines = said.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << said.toStdString();
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("quillfern: needs a desktop session, but ")))
            << said.toStdString();
        EXPECT_TRUE(lines[0].contains(c.named)) << said.toStdString();
        EXPECT_EQ(process.readAllStandardOutput(), QByteArray());
    }
}

TEST_F(TrayEndToEndTest, UnknownArgumentIsRefused)
{
    const Finished run = runToEnd(QStringLiteral(QUILLFERN_APP_PATH), {"--frobnicate"}, 10s);
    // A run that timed out or crashed would give -1, so 2 shows that the program itself refused
    // the argument. A missing desktop ends with 1 instead.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.standardError.contains(QStringLiteral("--frobnicate"))) << run.standardError.toStdString();
}

} // namespace
} // namespace quillfern::e2e
