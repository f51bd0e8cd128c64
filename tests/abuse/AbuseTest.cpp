#include "ApprovedClient.h"
#include "ConnectionFlood.h"
#include "DesktopInput.h"
#include "EventLoopWait.h"
#include "FigureTable.h"
#include "HandmadeClient.h"
#include "LinkFlood.h"
#include "OldTlsProbe.h"
#include "PhoneMessages.h"
#include "ProcessCpu.h"
#include "ProcessDescriptors.h"
#include "ProcessMemory.h"
#include "RequireFacility.h"
#include "RunningApp.h"
#include "WatchingPhone.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <openssl/ssl.h>

#include <csignal>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The real application on the test display, attacked on loopback by clients
// that do what no phone should, while a phone the user approved keeps using
// it. The cases run in order in one process, against one application, so
// that the phone's figures and the memory cover all of them.

namespace quillfern::abuse {
namespace {

using namespace std::chrono_literals;
using e2e::RunningApp;
using e2e::runToEnd;

const QByteArray phoneName = QByteArrayLiteral("Anna's phone");

// The one shortcut tile the user made before the suite starts: Shift+F5.
const QByteArray suiteTiles =
    QByteArrayLiteral(R"({"version":1,"tiles":[{"id":1,"name":"Suite tile","modifiers":["shift"],"key":96}]})");

QString suiteTilesPath(const e2e::RunningApp &app)
{
    return app.configFolder() + QStringLiteral("/quillfern/shortcut-tiles.json");
}

bool keepSuiteTile(const e2e::RunningApp &app)
{
    if (!QDir().mkpath(app.configFolder() + QStringLiteral("/quillfern")))
        return false;
    QFile file(suiteTilesPath(app));
    return file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
           && file.write(suiteTiles) == suiteTiles.size();
}
const QSize screenSize(1280, 800);
// The sanitizers open descriptors of their own to check what the
// application does (UBSan a pipe to see whether an object's type may be
// read), so an application out of descriptors is stopped by them for faults
// it does not have.
constexpr bool descriptorsAreTheApplications = !QUILLFERN_SANITIZED;

// The phone's answers are due within 100 ms at the 99th percentile in an
// optimized build. Unoptimized and sanitized builds are several times
// slower at everything; there the bound only shows that the phone is never
// starved.
#if QUILLFERN_SANITIZED
constexpr double allowedP99Milliseconds = 2000;
#elif defined(NDEBUG)
constexpr double allowedP99Milliseconds = 100;
#else
constexpr double allowedP99Milliseconds = 500;
#endif

QString p99Text(const RoundTrips &trips)
{
    if (trips.count == 0) {
        return QStringLiteral("quiet");
    }
    return QStringLiteral("%1 ms (n=%2)").arg(trips.p99Milliseconds, 0, 'f', 1).arg(trips.count);
}

// 127.0.0.<host>: another device on the network, as the link sees it.
QHostAddress loopbackAddress(int host)
{
    return QHostAddress((127u << 24) + static_cast<quint32>(host));
}

// The prompts on the screen, by window.
QStringList promptWindows()
{
    const e2e::Finished search =
        runToEnd(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Quillfern$"}, 5s);
    return search.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int visiblePrompts()
{
    return static_cast<int>(promptWindows().size());
}

// Like waitUntil, for a condition too costly to ask all the time, such as
// one that asks the X server through xdotool: asked every `interval`.
bool pollUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds interval = 100ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeout.count()) {
            return false;
        }
        keepRunning(interval);
    }
    return true;
}

bool waitForPrompts(int count, std::chrono::milliseconds timeout)
{
    return pollUntil([count] { return visiblePrompts() == count; }, timeout);
}

// Allows on the prompt `window` as a user who reads it first would: with
// the prompt focused, Alt+A only after more than a second, since keys in a
// prompt's first second may have been meant for the window it came over.
// A desktop slow to take the focus may still count the key as too early,
// so it goes again, as a user would press again, while the prompt stays.
void allowOn(const QString &window)
{
    const QString xdotool = QStringLiteral("xdotool");
    QElapsedTimer clock;
    clock.start();
    while (promptWindows().contains(window) && clock.elapsed() < 15000) {
        runToEnd(xdotool, {"windowfocus", "--sync", window}, 5s);
        keepRunning(1200ms);
        // Never into whatever window has the focus once the prompt is gone.
        if (!promptWindows().contains(window)) {
            break;
        }
        runToEnd(xdotool, {"key", "--clearmodifiers", "alt+a"}, 5s);
        pollUntil([&] { return !promptWindows().contains(window); }, 1s);
    }
}

// How a phone fared that asked to join while the desktop was under attack.
struct Joining {
    // From its connect to its prompt on the screen; nothing when none came.
    std::optional<qint64> promptMilliseconds;
    bool approved = false;
    QString account;
};

// A phone on 127.0.0.1 asks to join on `port`, and the user allows it on
// its own prompt, told from those already on the screen.
Joining joinAndAllow(quint16 port, const QByteArray &name)
{
    const QStringList earlier = promptWindows();
    HandmadeClient phone(port);
    QElapsedTimer clock;
    clock.start();
    phone.connectToDesktop();
    if (!waitUntil([&] { return phone.isEncrypted() || phone.isClosed(); }, 10s)) {
        return {std::nullopt, false, QStringLiteral("TLS not done 10 s after connecting")};
    }
    if (!phone.isEncrypted()) {
        return {std::nullopt, false,
                QStringLiteral("dropped %1 ms after connecting, before TLS was done").arg(clock.elapsed())};
    }
    phone.sendUpgrade(name);
    QString prompt;
    const auto settled = [&] {
        for (const QString &window : promptWindows()) {
            if (!earlier.contains(window)) {
                prompt = window;
            }
        }
        return !prompt.isEmpty() || phone.status() || phone.isClosed();
    };
    if (!pollUntil(settled, 20s, 25ms) || prompt.isEmpty()) {
        const QString after = QStringLiteral(" %1 ms after connecting").arg(clock.elapsed());
        return {std::nullopt, false,
                phone.status()     ? QStringLiteral("refused with %1").arg(*phone.status()) + after
                : phone.isClosed() ? QStringLiteral("closed unanswered") + after
                                   : QStringLiteral("not prompted") + after};
    }
    const qint64 promptMilliseconds = clock.elapsed();
    allowOn(prompt);
    const bool answered = waitUntil([&] { return phone.status() || phone.isClosed(); }, 10s);
    const bool approved = answered && phone.status() == 101;
    return {promptMilliseconds, approved,
            QStringLiteral("prompted %1 ms after connecting, %2")
                .arg(promptMilliseconds)
                .arg(approved   ? QStringLiteral("approved")
                     : answered ? QStringLiteral("answered %1 after Alt+A").arg(phone.status().value_or(0))
                                : QStringLiteral("no answer after Alt+A"))};
}

template <class Clients, class Predicate>
int countOf(const Clients &clients, Predicate predicate)
{
    return static_cast<int>(
        std::count_if(clients.begin(), clients.end(), [&](const auto &client) { return predicate(*client); }));
}

struct Suite {
    // Why the display cannot serve the suite; empty when it can.
    QString unavailable;
    RunningApp app;
    std::unique_ptr<WatchingPhone> phone;
    DesktopInput desktop;
    FigureTable figures;
    MemoryUse start;
    MemoryUse last;
    int landingChecks = 0;
    int landed = 0;
    QString failure;
    // The running case: the phone's first round trip in it, and what it
    // showed, for its row of the table.
    std::size_t caseFirstRoundTrip = 0;
    QString caseName;
    QString caseFigures;
};

class AbuseSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_suite = new Suite;
        if (!e2e::desktopToolsAvailable() || !s_suite->desktop.isOpen()) {
            s_suite->unavailable = QStringLiteral("needs an X display (DISPLAY) and xdotool");
            return;
        }
        if (!keepSuiteTile(s_suite->app) || !s_suite->app.start()) {
            s_suite->failure = QStringLiteral("the application did not start: ") + s_suite->app.output();
            return;
        }
        s_suite->phone = std::make_unique<WatchingPhone>(s_suite->app.port(), QString::fromUtf8(phoneName));
        s_suite->phone->open();
        if (!s_suite->app.pressOnPrompt(QStringLiteral("alt+a"), 20s)
            || !waitUntil([] { return s_suite->phone->isConnected(); }, 10s)) {
            s_suite->failure = QStringLiteral("the phone was not let in: ") + s_suite->app.latestOutput();
            return;
        }
        s_suite->start = memoryOf(s_suite->app.processId()).value_or(MemoryUse{});
        s_suite->last = s_suite->start;
        s_suite->phone->setSampling(true);
    }

    static void TearDownTestSuite()
    {
        Suite &suite = *s_suite;
        if (suite.phone) {
            const RoundTrips trips = suite.phone->roundTrips();
            suite.figures.add(QStringLiteral("all cases"), p99Text(trips),
                              QStringLiteral("phone: p50 %1 ms, max %2 ms; %3 of %4 moves landed; link lost %5 times")
                                  .arg(trips.p50Milliseconds, 0, 'f', 1)
                                  .arg(trips.maxMilliseconds, 0, 'f', 1)
                                  .arg(suite.landed)
                                  .arg(suite.landingChecks)
                                  .arg(suite.phone->disconnections()));
            suite.figures.add(
                QStringLiteral("application memory"), QString(),
                QStringLiteral("resident %1 at the start, %2 at the end, peak %3 (VmHWM)")
                    .arg(mib(suite.start.residentKiB), mib(suite.last.residentKiB), mib(suite.last.peakResidentKiB)));
        }
        publish(QStringLiteral("Abuse suite against the running application"), suite.figures);
        // The phone's thread goes before the application it talks to.
        suite.phone.reset();
        delete s_suite;
        s_suite = nullptr;
    }

    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(s_suite->unavailable.isEmpty(), s_suite->unavailable.toStdString());
        ASSERT_TRUE(s_suite->failure.isEmpty()) << s_suite->failure.toStdString();
        ASSERT_TRUE(app().isRunning()) << "an earlier case ended the application";
        s_suite->caseFirstRoundTrip = phone().roundTrips().count;
        s_suite->caseName.clear();
        s_suite->caseFigures.clear();
    }

    // After every case: the application is alive, the phone is connected
    // and its move lands, no prompt is left over and nothing is held down.
    void TearDown() override
    {
        if (!s_suite->unavailable.isEmpty() || !s_suite->failure.isEmpty() || !app().isRunning()) {
            return;
        }
        if (!s_suite->caseName.isEmpty()) {
            s_suite->figures.add(s_suite->caseName, p99Text(phone().roundTrips(s_suite->caseFirstRoundTrip)),
                                 s_suite->caseFigures);
        }
        phone().setSampling(true);
        EXPECT_TRUE(waitForPrompts(0, 10s)) << "a prompt stayed on the screen";
        EXPECT_TRUE(waitUntil([] { return desktop().pressedButtons().empty() && desktop().pressedKeys().empty(); }, 5s))
            << "still held: " << heldDescription();
        EXPECT_TRUE(phone().isConnected());
        EXPECT_TRUE(phoneMoveLands()) << "the phone's move did not land";
        const auto memory = memoryOf(app().processId());
        ASSERT_TRUE(memory.has_value());
        s_suite->last = *memory;
        EXPECT_TRUE(app().isRunning()) << app().latestOutput().toStdString();
    }

    static RunningApp &app() { return s_suite->app; }
    static WatchingPhone &phone() { return *s_suite->phone; }
    static DesktopInput &desktop() { return s_suite->desktop; }
    // What the case showed, for its row of the table.
    static void figure(const QString &what, const QString &figures)
    {
        s_suite->caseName = what;
        s_suite->caseFigures = figures;
    }

    static std::string heldDescription()
    {
        QStringList held;
        for (unsigned button : desktop().pressedButtons()) {
            held << QStringLiteral("button %1").arg(button);
        }
        for (const QString &key : desktop().pressedKeys()) {
            held << key;
        }
        return held.join(QStringLiteral(", ")).toStdString();
    }

    // The phone moves the pointer 10 pixels right and 5 down from a place
    // the test chose; true when the pointer got exactly there.
    static bool phoneMoveLands()
    {
        static const QPoint starts[] = {{300, 300}, {900, 500}, {500, 650}, {1000, 150}};
        const QPoint start = starts[s_suite->landingChecks % std::size(starts)];
        ++s_suite->landingChecks;
        desktop().warpPointer(start);
        const bool handled = phone().sendAndConfirm({forgetTracking, moveMessage(20, 10)}, 10s);
        const bool landed = handled && waitUntil([&] { return desktop().pointer() == start + QPoint(10, 5); }, 2s);
        s_suite->landed += landed ? 1 : 0;
        return landed;
    }

    static std::unique_ptr<HandmadeClient> approvedClient(const QByteArray &name,
                                                          std::optional<int> receiveBufferBytes = std::nullopt)
    {
        return abuse::approvedClient(app(), name, receiveBufferBytes);
    }

    // Sends `frames` and then a move that takes the pointer from `start` to
    // 10 pixels right and 5 down; true once it got there, which proves that
    // every frame before the move was read and that none of them moved it.
    static bool sendThenMarkFrom(HandmadeClient &client, QPoint start, const QList<ClientFrame> &frames,
                                 std::chrono::milliseconds timeout = 20s)
    {
        desktop().warpPointer(start);
        client.sendText(forgetTracking);
        QByteArray batch;
        for (const ClientFrame &frame : frames) {
            batch += frame.encoded();
        }
        client.sendRaw(batch);
        client.sendText(moveMessage(20, 10));
        return waitUntil([&] { return desktop().pointer() == start + QPoint(10, 5) || client.isClosed(); }, timeout)
               && !client.isClosed();
    }

    static Suite *s_suite;
};

Suite *AbuseSuite::s_suite = nullptr;

TEST_F(AbuseSuite, ConnectionsThatNeverFinishTlsCannotKeepAPhoneOut)
{
    // Half never say anything; half start a hello and never finish it.
    // They come from forty addresses in turn, five from each, so that it
    // is the link's cap on all unapproved connections that they meet, not
    // its smaller one for a single address.
    std::vector<std::unique_ptr<HandmadeClient>> stalled;
    for (int i = 0; i < 200; ++i) {
        auto client = std::make_unique<HandmadeClient>(app().port(), HandmadeClient::Transport::plainTcp);
        client->setSourceAddress(loopbackAddress(2 + i % 40));
        client->connectToDesktop();
        stalled.push_back(std::move(client));
        // A moment between connections keeps them within the kernel's
        // queue of connections waiting to be accepted, so that all of
        // them reach the application rather than the kernel's retries.
        keepRunning(2ms);
    }
    ASSERT_TRUE(waitUntil(
        [&] { return countOf(stalled, [](const HandmadeClient &c) { return c.wasConnected(); }) == 200; }, 20s));
    for (std::size_t i = 0; i < stalled.size(); i += 2) {
        // A TLS record header that announces a 512-byte hello.
        stalled[i]->sendRaw(QByteArray::fromHex("1603010200"));
    }
    const auto closed = [&] { return countOf(stalled, [](const HandmadeClient &c) { return c.isClosed(); }); };
    // The link holds at most 32 unapproved connections and gives up the
    // oldest of the address that holds the most. The 32 newest come from
    // as many addresses, one each, so the oldest of all go.
    EXPECT_TRUE(waitUntil([&] { return closed() >= 168; }, 10s)) << closed() << " closed";
    keepRunning(500ms);
    const int droppedAtOnce = closed();
    EXPECT_EQ(droppedAtOnce, 168);
    EXPECT_TRUE(std::none_of(stalled.end() - 32, stalled.end(), [](const auto &client) { return client->isClosed(); }));

    // A phone that comes now still reaches the user.
    auto fresh = std::make_unique<HandmadeClient>(app().port());
    fresh->connectToDesktop();
    ASSERT_TRUE(waitUntil([&] { return fresh->isEncrypted() || fresh->isClosed(); }, 10s));
    ASSERT_TRUE(fresh->isEncrypted());
    fresh->sendUpgrade("Fresh phone");
    EXPECT_TRUE(waitForPrompts(1, 10s));
    ASSERT_TRUE(app().pressOnPrompt(QStringLiteral("Return"), 10s));
    EXPECT_TRUE(waitUntil([&] { return fresh->status().has_value(); }, 10s));
    EXPECT_EQ(fresh->status(), 403);

    figure(
        QStringLiteral("200 connections that never finish TLS"),
        QStringLiteral("from 40 addresses: %1 dropped at once, oldest first; %2 held; a new phone was still prompted")
            .arg(droppedAtOnce)
            .arg(200 - droppedAtOnce));
}

TEST_F(AbuseSuite, ConnectionsIdleAfterTlsAreDroppedWithoutAnAnswer)
{
    std::vector<std::unique_ptr<HandmadeClient>> idle;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 50; ++i) {
        auto client = std::make_unique<HandmadeClient>(app().port());
        client->connectToDesktop();
        idle.push_back(std::move(client));
    }
    const auto settled = [&] {
        return countOf(idle, [](const HandmadeClient &c) { return c.isEncrypted() || c.isClosed(); });
    };
    ASSERT_TRUE(waitUntil([&] { return settled() == 50; }, 20s));
    const int encrypted = countOf(idle, [](const HandmadeClient &c) { return c.wasEncrypted(); });
    const int pushedOut = countOf(idle, [](const HandmadeClient &c) { return c.isClosed(); });

    // The request head is due 10 s after the accept.
    ASSERT_TRUE(
        waitUntil([&] { return countOf(idle, [](const HandmadeClient &c) { return c.isClosed(); }) == 50; }, 20s));
    const double allGoneSeconds = static_cast<double>(clock.elapsed()) / 1000;
    EXPECT_EQ(countOf(idle, [](const HandmadeClient &c) { return c.receivedHttp(); }), 0);

    figure(QStringLiteral("50 connections idle after TLS"),
           QStringLiteral("%1 finished TLS; %2 pushed out by newer ones; all closed without an answer after %3 s")
               .arg(encrypted)
               .arg(pushedOut)
               .arg(allGoneSeconds, 0, 'f', 1));
}

TEST_F(AbuseSuite, TwentyInvitationsAtOnceGetFourPromptsAndRefusals)
{
    // From twenty addresses, since one address has at most one invitation
    // waiting for the user.
    std::vector<std::unique_ptr<HandmadeClient>> phones;
    for (int i = 0; i < 20; ++i) {
        auto client = std::make_unique<HandmadeClient>(app().port());
        client->setSourceAddress(loopbackAddress(2 + i));
        client->connectToDesktop();
        client->sendUpgrade("Phone " + QByteArray::number(i));
        phones.push_back(std::move(client));
    }
    const auto refused = [&] { return countOf(phones, [](const HandmadeClient &c) { return c.status() == 503; }); };
    EXPECT_TRUE(waitUntil([&] { return refused() == 16; }, 20s)) << refused() << " refused";
    EXPECT_TRUE(waitForPrompts(4, 10s)) << visiblePrompts() << " prompts";
    const int prompts = visiblePrompts();
    const int unanswered = countOf(phones, [](const HandmadeClient &c) { return !c.status() && !c.isClosed(); });
    EXPECT_EQ(unanswered, 4);

    // Phones that give up take their prompts with them.
    for (auto &client : phones) {
        client->abort();
    }
    EXPECT_TRUE(waitForPrompts(0, 10s));

    figure(QStringLiteral("20 invitations at once"),
           QStringLiteral("from 20 addresses: %1 prompts shown, %2 refused with 503; prompts withdrawn when the "
                          "phones left")
               .arg(prompts)
               .arg(refused()));
}

TEST_F(AbuseSuite, AFloodFromOneAddressCannotKeepTheOwnersPhoneOut)
{
    // Before the flood, the same address asks to join four times and holds
    // each invitation open, waiting for the user.
    std::vector<std::unique_ptr<HandmadeClient>> invitations;
    for (int i = 0; i < 4; ++i) {
        auto client = std::make_unique<HandmadeClient>(app().port());
        client->setSourceAddress(loopbackAddress(2));
        client->connectToDesktop();
        invitations.push_back(std::move(client));
    }
    ASSERT_TRUE(waitUntil(
        [&] { return countOf(invitations, [](const HandmadeClient &c) { return c.isEncrypted(); }) == 4; }, 10s));
    for (std::size_t i = 0; i < invitations.size(); ++i) {
        invitations[i]->sendUpgrade("Flooder " + QByteArray::number(static_cast<int>(i)));
    }
    const auto turnedAway = [&] {
        return countOf(invitations, [](const HandmadeClient &c) { return c.status().has_value() || c.isClosed(); });
    };
    ASSERT_TRUE(pollUntil([&] { return visiblePrompts() + turnedAway() == 4; }, 10s));
    const int heldPrompts = visiblePrompts();

    const double cpuBefore = cpuSecondsOf(app().processId()).value_or(0);
    ConnectionFlood flood({app().port(), 2, 1, 1000, 20s, 500ms});
    // The phone comes once the flood is in full swing, and the flood runs
    // its course whatever became of the phone.
    keepRunning(2s);
    const Joining joining = joinAndAllow(app().port(), "Owner's phone");
    waitUntil([&] { return !flood.isRunning(); }, 25s);
    const FloodOutcome outcome = flood.stop();
    const double cpuSeconds = cpuSecondsOf(app().processId()).value_or(cpuBefore) - cpuBefore;
    for (auto &client : invitations) {
        client->abort();
    }
    EXPECT_TRUE(joining.promptMilliseconds.has_value()) << joining.account.toStdString();
    EXPECT_TRUE(joining.approved) << joining.account.toStdString();

    figure(QStringLiteral("idle connections flooding from one address"),
           QStringLiteral("%1 connections from 127.0.0.2 in %2 s (%3 a second), %4 made, %5 failed, %6 s of the "
                          "application's processor time; of its 4 held invitations %7 prompted; the owner's phone "
                          "on 127.0.0.1: %8")
               .arg(outcome.opened)
               .arg(outcome.seconds, 0, 'f', 1)
               .arg(outcome.openedPerSecond(), 0, 'f', 0)
               .arg(outcome.connected)
               .arg(outcome.failed)
               .arg(cpuSeconds, 0, 'f', 1)
               .arg(heldPrompts)
               .arg(joining.account));
}

TEST_F(AbuseSuite, ADesktopOutOfDescriptorsTakesPhonesAgainOnceThePressureEnds)
{
    if (!descriptorsAreTheApplications) {
        GTEST_SKIP() << "the sanitizers need descriptors of their own to check the application";
    }
    // Out of descriptors, a listener that has taken connections before
    // keeps being woken for those it cannot take, while one that runs out
    // in its very first round of accepting stops looking for them. Either
    // way, phones must get in again once the pressure ends.
    struct StarvingCase {
        const char *what;
        // Stopped while the first connections arrive, the application finds
        // more of them waiting than it has descriptors for in its first
        // round of accepting, as it would after any stall.
        bool stalled;
    };
    const StarvingCase cases[] = {
        {"taking connections as they came", false},
        {"finding more waiting than it could take", true},
    };
    // Each application may open only a few descriptors more than it holds
    // once it has settled, as many as a handful of phones need. The
    // connections come from many addresses, so that no cap per address
    // spares the descriptors, and they are all reset at once when the
    // pressure ends.
    constexpr int spare = 16;
    constexpr int sources = 64;
    const ConnectionFlood::Plan pressurePlan{0, 2, sources, 200, 3s, 3s};
    QStringList outcomes;
    for (const StarvingCase &starving : cases) {
        // An application of its own, so that the limit it runs under harms
        // no other case; with a runtime folder of its own it does not take
        // itself for a second start of the suite's application.
        QTemporaryDir runtime;
        RunningApp starved;
        starved.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        ASSERT_TRUE(starved.start()) << starving.what << ": " << starved.output().toStdString();
        const qint64 pid = starved.processId();
        std::optional<std::vector<int>> settled;
        int unchanged = 0;
        ASSERT_TRUE(pollUntil(
            [&] {
                const std::optional<std::vector<int>> now = openDescriptorsOf(pid);
                unchanged = now && now == settled ? unchanged + 1 : 0;
                settled = now;
                return unchanged >= 4;
            },
            10s, 250ms))
            << starving.what;
        const int limit = limitAllowing(*settled, spare);
        ASSERT_TRUE(limitDescriptorsOf(pid, limit)) << starving.what;

        const double cpuBefore = cpuSecondsOf(pid).value_or(0);
        if (starving.stalled) {
            ::kill(static_cast<pid_t>(pid), SIGSTOP);
        }
        ConnectionFlood::Plan plan = pressurePlan;
        plan.port = starved.port();
        ConnectionFlood flood(plan);
        if (starving.stalled) {
            keepRunning(500ms);
            ::kill(static_cast<pid_t>(pid), SIGCONT);
        }
        int fewestFree = spare;
        waitUntil(
            [&] {
                if (const auto open = openDescriptorsOf(pid)) {
                    fewestFree = std::min(fewestFree, freeDescriptors(*open, limit));
                }
                return !flood.isRunning();
            },
            10s);
        const FloodOutcome pressure = flood.stop();
        const double cpuSeconds = cpuSecondsOf(pid).value_or(cpuBefore) - cpuBefore;
        EXPECT_EQ(fewestFree, 0) << starving.what << ": the application never ran out of descriptors";

        const Joining joining = joinAndAllow(starved.port(), "Phone after the pressure");
        EXPECT_TRUE(joining.promptMilliseconds.has_value()) << starving.what << ": " << joining.account.toStdString();
        EXPECT_TRUE(joining.approved) << starving.what << ": " << joining.account.toStdString();
        EXPECT_TRUE(starved.isRunning()) << starving.what << ": " << starved.latestOutput().toStdString();
        outcomes << QStringLiteral("%1: %2 of %3 connections made, %4 descriptors free at the least, %5 s of "
                                   "processor time in %6 s; then a phone on 127.0.0.1: %7")
                        .arg(QLatin1String(starving.what))
                        .arg(pressure.connected)
                        .arg(pressure.opened)
                        .arg(fewestFree)
                        .arg(cpuSeconds, 0, 'f', 1)
                        .arg(pressure.seconds, 0, 'f', 1)
                        .arg(joining.account);
    }
    figure(QStringLiteral("out of descriptors, then released"),
           QStringLiteral("%1 descriptors free at the start; %2 idle connections a second from %3 addresses, all reset "
                          "after %4 s. ")
                   .arg(spare)
                   .arg(pressurePlan.perSecond)
                   .arg(sources)
                   .arg(pressurePlan.duration.count() / 1000)
               + outcomes.join(QStringLiteral(". ")));
}

TEST_F(AbuseSuite, PlainTextOnTheTlsPortIsNeverAnsweredNorPrompted)
{
    struct PlainCase {
        const char *what;
        QByteArray request;
    };
    const PlainCase cases[] = {
        {"plain HTTP request", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"},
        {"plain WebSocket upgrade",
         "GET /session?name=Plain HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"},
    };
    QStringList outcomes;
    for (const PlainCase &plain : cases) {
        HandmadeClient client(app().port(), HandmadeClient::Transport::plainTcp);
        client.connectToDesktop();
        ASSERT_TRUE(waitUntil([&] { return client.wasConnected(); }, 10s)) << plain.what;
        QElapsedTimer clock;
        clock.start();
        client.sendRaw(plain.request);
        EXPECT_TRUE(waitUntil([&] { return client.isClosed(); }, 5s)) << plain.what;
        EXPECT_FALSE(client.receivedHttp()) << plain.what;
        EXPECT_EQ(visiblePrompts(), 0) << plain.what;
        outcomes << QStringLiteral("%1 closed after %2 ms").arg(QLatin1String(plain.what)).arg(clock.elapsed());
    }
    figure(QStringLiteral("plain HTTP and plain WebSocket"),
           outcomes.join(QStringLiteral("; ")) + QStringLiteral(", no HTTP answer, no prompt"));
}

TEST_F(AbuseSuite, OldTlsVersionsAreRefusedInTheHandshake)
{
    struct VersionCase {
        const char *name;
        int version;
        bool accepted;
    };
    const VersionCase cases[] = {
        {"TLS 1.0", TLS1_VERSION, false},
        {"TLS 1.1", TLS1_1_VERSION, false},
        // The same probe gets through with a version the desktop speaks.
        {"TLS 1.2", TLS1_2_VERSION, true},
    };
    QStringList outcomes;
    for (const VersionCase &version : cases) {
        const HandshakeResult result = tryHandshake(app().port(), version.version);
        EXPECT_TRUE(result.helloSent) << version.name << ": " << result.failure.toStdString();
        EXPECT_EQ(result.established, version.accepted) << version.name << ": " << result.failure.toStdString();
        outcomes << QStringLiteral("%1 %2").arg(
            QLatin1String(version.name), result.established ? QStringLiteral("accepted") : QStringLiteral("refused"));
    }
    figure(QStringLiteral("one TLS version offered"), outcomes.join(QStringLiteral(", ")));
}

TEST_F(AbuseSuite, HostileDisplayNamesArePromptedAsPlainTextOrDropped)
{
    struct NameCase {
        const char *what;
        QByteArray name;
        bool prompted;
    };
    const NameCase cases[] = {
        {"bidi override",
         "Anna\xe2\x80\xae"
         "enohp s'",
         true},
        {"zero-width characters",
         "A\xe2\x80\x8bn\xe2\x80\x8dn\xef\xbb\xbf"
         "a",
         true},
        {"newlines", "Anna's phone\nAllow\r\nDecline", true},
        {"2 000 characters", QByteArray(2000, 'A'), true},
        {"copied from the approved phone", phoneName, true},
        // Longer than the 8 KiB request head may be.
        {"10 000 characters", QByteArray(10000, 'A'), false},
    };
    QStringList outcomes;
    for (const NameCase &name : cases) {
        HandmadeClient client(app().port());
        client.connectToDesktop();
        ASSERT_TRUE(waitUntil([&] { return client.isEncrypted() || client.isClosed(); }, 10s)) << name.what;
        client.sendUpgrade(name.name);
        if (!name.prompted) {
            EXPECT_TRUE(waitUntil([&] { return client.isClosed(); }, 15s)) << name.what;
            EXPECT_FALSE(client.status().has_value()) << name.what;
            EXPECT_EQ(visiblePrompts(), 0) << name.what;
            outcomes << QStringLiteral("%1: dropped unanswered").arg(QLatin1String(name.what));
            continue;
        }
        // The name is the phone's to choose, never the window's title or
        // size.
        const auto prompt = e2e::visibleWindow(QStringLiteral("Quillfern"), 10s);
        ASSERT_TRUE(prompt.has_value()) << name.what;
        EXPECT_TRUE(QRect(QPoint(0, 0), screenSize).contains(*prompt)) << name.what;
        EXPECT_EQ(visiblePrompts(), 1) << name.what;
        ASSERT_TRUE(app().pressOnPrompt(QStringLiteral("Return"), 10s)) << name.what;
        EXPECT_TRUE(waitUntil([&] { return client.status().has_value(); }, 10s)) << name.what;
        EXPECT_EQ(client.status(), 403) << name.what;
        outcomes << QStringLiteral("%1: prompted, %2x%3")
                        .arg(QLatin1String(name.what))
                        .arg(prompt->width())
                        .arg(prompt->height());
    }
    figure(QStringLiteral("hostile display names"), outcomes.join(QStringLiteral("; ")));
}

TEST_F(AbuseSuite, OversizedMessagesCloseTheLinkWithMessageTooBig)
{
    constexpr qsizetype limit = 64 * 1024;
    QByteArray largestPing = R"({"type":"ping"})";
    largestPing += QByteArray(limit - largestPing.size(), ' ');

    struct SizeCase {
        const char *what;
        QList<ClientFrame> frames;
        // The desktop stops reading at the header of a frame too large to
        // take and closes with the rest of a whole 64 KiB frame still unread:
        // the kernel then answers with a reset, which may reach the phone
        // before the close frame does.
        bool resetMayOvertakeClose;
    };
    QByteArray justOver = largestPing + ' ';
    const SizeCase cases[] = {
        {"64 KiB + 1 in one frame", {ClientFrame{ClientFrame::text, justOver}}, true},
        {"64 KiB + 1 in two fragments",
         {ClientFrame{ClientFrame::text, justOver.first(40000), false},
          ClientFrame{ClientFrame::continuation, justOver.sliced(40000)}},
         false},
        {"16 MiB claimed, 1 KiB sent",
         {ClientFrame{ClientFrame::binary, QByteArray(1024, 'x'), true, 16 * 1024 * 1024}},
         false},
    };
    QStringList outcomes;
    for (const SizeCase &size : cases) {
        auto client = approvedClient("Big sender");
        ASSERT_TRUE(client) << size.what;
        // A message of exactly the limit is read like any other.
        ASSERT_TRUE(sendThenMarkFrom(*client, QPoint(400, 400), {ClientFrame{ClientFrame::text, largestPing}}))
            << size.what;
        QElapsedTimer clock;
        clock.start();
        for (const ClientFrame &frame : size.frames) {
            client->sendFrame(frame);
        }
        EXPECT_TRUE(waitUntil([&] { return client->isClosed(); }, 10s)) << size.what;
        if (!size.resetMayOvertakeClose || client->closeCode()) {
            EXPECT_EQ(client->closeCode(), 1009) << size.what;
        }
        outcomes << QStringLiteral("%1: closed %2 after %3 ms")
                        .arg(QLatin1String(size.what), client->closeCode()
                                                           ? QStringLiteral("with %1").arg(*client->closeCode())
                                                           : QStringLiteral("by a reset"))
                        .arg(clock.elapsed());
    }
    figure(QStringLiteral("oversized messages"), outcomes.join(QStringLiteral("; ")));
}

TEST_F(AbuseSuite, MalformedMessagesAreDroppedAndTheNextOneIsRead)
{
    auto client = approvedClient("Garbage sender");
    ASSERT_TRUE(client);
    // Each is either not JSON, not one object, or an event with a field that
    // does not hold what it must; several would move the pointer if any part
    // of them were taken.
    const QList<ClientFrame> kinds = {
        {ClientFrame::text, ""},
        {ClientFrame::text, "not json"},
        {ClientFrame::text, R"({"type":"move","dx":20)"},
        {ClientFrame::text, R"({"type":"move","dx":20}})"},
        {ClientFrame::text, R"({"type":"move","dx":20}{"type":"move","dx":20})"},
        {ClientFrame::text, R"({"type":"move","dx":20,})"},
        {ClientFrame::text, R"({'type':'move','dx':20})"},
        {ClientFrame::text, R"([{"type":"move","dx":20}])"},
        {ClientFrame::text, R"("move")"},
        {ClientFrame::text, "null"},
        {ClientFrame::text, R"({"dx":20})"},
        {ClientFrame::text, R"({"type":42,"dx":20})"},
        {ClientFrame::text, R"({"type":"teleport","dx":20})"},
        {ClientFrame::text, R"({"type":"Move","dx":20})"},
        {ClientFrame::text, R"({"type":"move","dx":"20"})"},
        {ClientFrame::text, R"({"type":"move","dx":true})"},
        {ClientFrame::text, R"({"type":"move","dx":[20]})"},
        {ClientFrame::text, R"({"type":"move","dx":{"value":20}})"},
        {ClientFrame::text, R"({"type":"move","dx":0x14})"},
        {ClientFrame::text, R"({"type":"move","dx":+20})"},
        {ClientFrame::text, R"({"type":"move","dx":NaN})"},
        {ClientFrame::text, R"({"type":"move","dx":Infinity})"},
        {ClientFrame::text, R"({"type":"move","dx":1e999})"},
        {ClientFrame::text, R"({"type":"keyCode","keyCode":1.5})"},
        {ClientFrame::text, R"({"type":"keyCode","keyCode":"0x24"})"},
        {ClientFrame::text, R"({"type":"keyCode","keyCode":1e300})"},
        {ClientFrame::text, R"({"type":"setVolume","level":1e39})"},
        {ClientFrame::binary, QByteArray(R"({"type":"move","dx":20})") + '\0'},
        {ClientFrame::binary, "{\"type\":\"keystroke\",\"char\":\"\xff\xfe\"}"},
        {ClientFrame::binary, QByteArray::fromHex("00ff10aa")},
    };
    constexpr int total = 100000;
    QElapsedTimer clock;
    clock.start();
    desktop().warpPointer(QPoint(700, 300));
    client->sendText(forgetTracking);
    int sent = 0;
    while (sent < total && !client->isClosed()) {
        QByteArray batch;
        for (int i = 0; i < 500 && sent < total; ++i, ++sent) {
            batch += kinds[sent % kinds.size()].encoded();
        }
        client->sendRaw(batch);
        waitUntil([&] { return client->unsentBytes() < 256 * kib || client->isClosed(); }, 30s);
    }
    client->sendText(moveMessage(20, 10));
    const bool markReached =
        waitUntil([&] { return desktop().pointer() == QPoint(710, 305) || client->isClosed(); }, 60s);
    const double seconds = static_cast<double>(clock.elapsed()) / 1000;
    EXPECT_FALSE(client->isClosed());
    EXPECT_TRUE(markReached) << "pointer at " << desktop().pointer().value_or(QPoint()).x() << ","
                             << desktop().pointer().value_or(QPoint()).y();
    EXPECT_EQ(sent, total);

    figure(QStringLiteral("100 000 malformed messages"),
           QStringLiteral("%1 sent, %1 dropped, none acted on; the message after them was read %2 s after the first")
               .arg(sent)
               .arg(seconds, 0, 'f', 1));
}

TEST_F(AbuseSuite, AClientThatStopsReadingCannotMakeRepliesPileUp)
{
    // Replies go to every phone and carry no request of their own, so while
    // this client floods, the phone could not tell its answers from the
    // flood's: it stays quiet until the flood has been dealt with.
    phone().setSampling(false);
    auto client = approvedClient("Deaf phone", 4096);
    ASSERT_TRUE(client);
    client->stopReading();

    const QByteArray request = ClientFrame{ClientFrame::text, requestMediaState}.encoded();
    QByteArray batch;
    for (int i = 0; i < 1000; ++i) {
        batch += request;
    }
    // As fast as the desktop takes requests, until it closes the link,
    // within bounds of its own.
    const LinkFloodOutcome flood = floodUntilClosed(*client, batch, 1000, 400000, 60s, app().processId());
    const bool closedByDesktop = client->isClosed();
    const qint64 growthKiB = flood.highestResidentKiB - s_suite->last.residentKiB;
    EXPECT_TRUE(closedByDesktop);
    if (memoryIsTheApplications) {
        EXPECT_LT(growthKiB, allowedGrowthKiB) << "unread replies filled " << mib(growthKiB).toStdString();
    }

    // The phone is served while the deaf client is still there or just gone.
    phone().setSampling(true);
    keepRunning(2s);
    figure(QStringLiteral("client that stops reading"),
           QStringLiteral("%1 requests in %2 s; %3; resident memory grew by %4 at most")
               .arg(flood.sent)
               .arg(flood.seconds, 0, 'f', 1)
               .arg(closedByDesktop ? QStringLiteral("the desktop closed the link")
                                    : QStringLiteral("the link was still open"))
               .arg(mib(std::max<qint64>(growthKiB, 0))));
}

TEST_F(AbuseSuite, TenThousandMovesASecondAreHeldBackByTcpNotMemory)
{
    auto client = approvedClient("Fast mover");
    ASSERT_TRUE(client);
    desktop().warpPointer(QPoint(640, 200));
    client->sendText(forgetTracking);

    constexpr int perSecond = 10000;
    constexpr qint64 floodMilliseconds = 4000;
    const QByteArray forth = ClientFrame{ClientFrame::text, moveMessage(4, 0)}.encoded();
    const QByteArray back = ClientFrame{ClientFrame::text, moveMessage(-4, 0)}.encoded();
    int sent = 0;
    qint64 heldBackMilliseconds = 0;
    std::vector<qint64> residentKiB;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sampleClock;
    sampleClock.start();
    while (clock.elapsed() < floodMilliseconds) {
        const qint64 due = clock.elapsed() * perSecond / 1000;
        QByteArray batch;
        while (sent < due && client->unsentBytes() + batch.size() < 64 * kib) {
            batch += sent % 2 == 0 ? forth : back;
            ++sent;
        }
        client->sendRaw(batch);
        const bool heldBack = sent < due;
        const qint64 before = clock.elapsed();
        keepRunning(1ms);
        heldBackMilliseconds += heldBack ? clock.elapsed() - before : 0;
        if (sampleClock.elapsed() >= 250) {
            sampleClock.restart();
            residentKiB.push_back(memoryOf(app().processId()).value_or(MemoryUse{}).residentKiB);
        }
    }
    const qint64 lastSend = clock.elapsed();
    // The pairs of moves cancel out; the last message shows when everything
    // before it has been handled.
    client->sendText(moveMessage(0, 600));
    ASSERT_TRUE(
        waitUntil([&] { return desktop().pointer().value_or(QPoint()).y() == 500 || client->isClosed(); }, 60s));
    const qint64 drainedMilliseconds = clock.elapsed() - lastSend;
    EXPECT_FALSE(client->isClosed());

    ASSERT_GE(residentKiB.size(), 8u);
    // From the second second on, the flood is in full swing; resident memory
    // must not keep growing with it.
    const qint64 settled = residentKiB[3];
    const qint64 highest = *std::max_element(residentKiB.begin() + 3, residentKiB.end());
    if (memoryIsTheApplications) {
        EXPECT_LT(highest - settled, 16 * kib)
            << "grew from " << mib(settled).toStdString() << " to " << mib(highest).toStdString();
    }
    figure(QStringLiteral("10 000 moves a second"),
           QStringLiteral("%1 moves in %2 s (%3 a second), sender held back by TCP %4 % of the time; "
                          "drained %5 ms after the last; memory %6 -> %7 during the flood")
               .arg(sent)
               .arg(static_cast<double>(lastSend) / 1000, 0, 'f', 1)
               .arg(static_cast<double>(sent) * 1000 / static_cast<double>(lastSend), 0, 'f', 0)
               .arg(100.0 * static_cast<double>(heldBackMilliseconds) / static_cast<double>(lastSend), 0, 'f', 0)
               .arg(drainedMilliseconds)
               .arg(mib(settled), mib(highest)));
}

TEST_F(AbuseSuite, ExtremeAmountsStopAtTheScreenEdgeAndScrollNothingOdd)
{
    auto client = approvedClient("Extremes");
    ASSERT_TRUE(client);
    const QPoint middle(640, 400);
    struct ExtremeCase {
        const char *what;
        QList<QByteArray> messages;
        QPoint expected;
    };
    QList<QByteArray> thousandFarMoves;
    for (int i = 0; i < 1000; ++i) {
        thousandFarMoves << moveMessage(1e308, 1e308);
    }
    const ExtremeCase cases[] = {
        {"move +1e308", {moveMessage(1e308, 0)}, {1279, 400}},
        {"move -1e308", {moveMessage(-1e308, 0)}, {0, 400}},
        {"move by the largest double", {moveMessage(0, 1.7976931348623157e308)}, {640, 799}},
        {"move by the lowest double", {moveMessage(0, -1.7976931348623157e308)}, {640, 0}},
        {"move past 32 bits", {moveMessage(2 * 4294967296.0, 0)}, {1279, 400}},
        {"move past 64 bits", {moveMessage(-4 * 9223372036854775808.0, 0)}, {0, 400}},
        {"smallest subnormal", {moveMessage(5e-324, -5e-324)}, {640, 400}},
        {"a thousand far moves in a row", thousandFarMoves, {1279, 799}},
        // Scrolls that cannot be expressed are dropped; the pointer stays.
        {"scroll +-1e308",
         {R"({"type":"scroll","dx":1e308,"dy":-1e308})", R"({"type":"scroll","dy":1.7976931348623157e308})",
          R"({"type":"scrollEnd"})"},
         {640, 400}},
        {"scroll just past 32 bits", {R"({"type":"scroll","dy":2147483648})", R"({"type":"scrollEnd"})"}, {640, 400}},
        {"scroll by the most that fits",
         {R"({"type":"scroll","dy":2147483647,"dx":-2147483648})", R"({"type":"scrollEnd"})"},
         {640, 400}},
    };
    for (const ExtremeCase &extreme : cases) {
        desktop().warpPointer(middle);
        client->sendText(forgetTracking);
        QByteArray batch;
        for (const QByteArray &message : extreme.messages) {
            batch += ClientFrame{ClientFrame::text, message}.encoded();
        }
        // A small move towards the inside of the screen follows, so that
        // the pointer reaches its last place only once every message of
        // the case has been handled.
        const QPoint step(extreme.expected.x() >= screenSize.width() - 1 ? -10 : 10,
                          extreme.expected.y() >= screenSize.height() - 1 ? -5 : 5);
        batch += ClientFrame{ClientFrame::text, forgetTracking}.encoded();
        batch += ClientFrame{ClientFrame::text, moveMessage(2 * step.x(), 2 * step.y())}.encoded();
        client->sendRaw(batch);
        const QPoint expected = extreme.expected + step;
        EXPECT_TRUE(waitUntil([&] { return desktop().pointer() == expected || client->isClosed(); }, 10s)
                    && desktop().pointer() == expected)
            << extreme.what << ": pointer at " << desktop().pointer().value_or(QPoint()).x() << ","
            << desktop().pointer().value_or(QPoint()).y();
        EXPECT_TRUE(waitUntil([] { return desktop().pressedButtons().empty(); }, 2s)) << extreme.what;
    }
    EXPECT_FALSE(client->isClosed());
    figure(QStringLiteral("move and scroll by +-1e308"),
           QStringLiteral("%1 cases: moves stop at the screen's edge, unexpressible scrolls are dropped")
               .arg(std::size(cases)));
}

TEST_F(AbuseSuite, OddTextIsTypedOrDroppedAndLeavesNoKeyDown)
{
    auto client = approvedClient("Typist");
    ASSERT_TRUE(client);
    const auto keystroke = [](const QByteArray &escapedText) {
        return ClientFrame{ClientFrame::text, R"({"type":"keystroke","char":")" + escapedText + R"("})"};
    };
    QByteArray manyMarks = "e";
    for (int i = 0; i < 200; ++i) {
        manyMarks += "\\u0301";
    }
    const QList<ClientFrame> texts = {
        keystroke(R"(a\u0000b)"),
        keystroke(R"(\u0001\u0007\u001b\u007f\u0085\u009b)"),
        keystroke(R"(line\r\nbreak\ttab)"),
        keystroke(R"(e\u0301 a\u0308 \u0301\u0308)"),
        keystroke(manyMarks),
        keystroke(R"(\u202e\u200b\u200d\ufeff)"),
        keystroke(R"(\ud83d\udcf1)"),
        // Lone surrogates, escaped: not valid JSON text, so dropped whole.
        keystroke(R"(\ud800)"),
        keystroke(R"(x\udc00y)"),
        // A surrogate written straight into UTF-8 is not UTF-8 at all; as a
        // binary message it is malformed JSON, dropped whole.
        {ClientFrame::binary, "{\"type\":\"keystroke\",\"char\":\"\xed\xa0\x80\"}"},
    };
    ASSERT_TRUE(sendThenMarkFrom(*client, QPoint(200, 600), texts, 60s));
    EXPECT_TRUE(waitUntil([] { return desktop().pressedKeys().empty(); }, 5s)) << heldDescription();

    // In a text message the same bytes break the WebSocket itself, which
    // requires the link to be closed.
    client->sendRaw(keystroke("\xed\xa0\x80").encoded());
    EXPECT_TRUE(waitUntil([&] { return client->isClosed(); }, 10s));
    figure(QStringLiteral("typed NUL, controls, surrogates, marks"),
           QStringLiteral("%1 texts typed or dropped, no key left down; a surrogate in a text frame closed the link "
                          "with %2")
               .arg(texts.size())
               .arg(client->closeCode().value_or(0)));
}

TEST_F(AbuseSuite, DeepAndDuplicatedJsonIsReadWithTheLastKeyWinning)
{
    auto client = approvedClient("Nester");
    ASSERT_TRUE(client);
    const auto nested = [](int depth, const QByteArray &open, const QByteArray &close) {
        return open.repeated(depth) + close.repeated(depth);
    };
    const QList<ClientFrame> frames = {
        {ClientFrame::text, nested(10000, "[", "]")},
        {ClientFrame::text, R"({"type":"ping","extra":)" + nested(10000, "[", "]") + "}"},
        {ClientFrame::text, nested(10000, R"({"a":)", "}")},
        {ClientFrame::text, R"({"type":"move","dx":)" + nested(30000, "[", "]") + "}"},
        // The last of duplicated keys counts, and an earlier one that would
        // have made the message valid does not rescue it.
        {ClientFrame::text, R"({"type":"move","dx":20,"dx":"twenty"})"},
        {ClientFrame::text, R"({"type":"move","type":"teleport","dx":20})"},
    };
    ASSERT_TRUE(sendThenMarkFrom(*client, QPoint(800, 600), frames));

    // With the tracking forgotten, a click that lost to a later "move" must
    // not happen, and the move lands where the last values say.
    desktop().warpPointer(QPoint(800, 600));
    client->sendText(forgetTracking);
    client->sendText(R"({"type":"click","type":"move","dx":2,"dy":2,"dx":40,"dy":-20})");
    EXPECT_TRUE(waitUntil([] { return desktop().pointer() == QPoint(820, 590); }, 10s));
    EXPECT_FALSE(client->isClosed());
    figure(QStringLiteral("JSON 10 000 deep, duplicate keys"),
           QStringLiteral("nesting 10 000 and 30 000 deep parsed in time; the last duplicate key wins"));
}

TEST_F(AbuseSuite, ALinkDroppedMidDragLetsGoOfTheButton)
{
    auto client = approvedClient("Dragger");
    ASSERT_TRUE(client);
    desktop().warpPointer(QPoint(500, 500));
    client->sendText(forgetTracking);
    client->sendText(R"({"type":"dragStart"})");
    client->sendText(moveMessage(40, 40));
    ASSERT_TRUE(waitUntil([] { return desktop().pointer() == QPoint(520, 520); }, 10s));
    ASSERT_EQ(desktop().pressedButtons(), std::vector<unsigned>{1});

    QElapsedTimer clock;
    clock.start();
    client->abort();
    EXPECT_TRUE(waitUntil([] { return desktop().pressedButtons().empty(); }, 10s)) << heldDescription();
    figure(QStringLiteral("link reset mid-drag"),
           QStringLiteral("left button released %1 ms after the reset").arg(clock.elapsed()));
}

TEST_F(AbuseSuite, ALinkThatFallsSilentWithTheSwitcherHeldLetsGoOfTheKey)
{
    // Any event of the phone's own lets go of the switcher key, which would
    // hide what the silent link leaves behind.
    phone().setSampling(false);
    auto client = approvedClient("Switcher");
    ASSERT_TRUE(client);
    client->sendText(R"({"type":"cmdTab"})");
    ASSERT_TRUE(waitUntil([] { return !desktop().pressedKeys().empty(); }, 10s));
    const std::string held = heldDescription();

    // Silent: no message and no answer to the desktop's pings.
    QElapsedTimer clock;
    clock.start();
    client->stopReading();
    EXPECT_TRUE(waitUntil([] { return desktop().pressedKeys().empty(); }, 30s)) << heldDescription();
    figure(QStringLiteral("link silent with the switcher held"),
           QStringLiteral("%1 released %2 s after the phone fell silent")
               .arg(QString::fromStdString(held))
               .arg(static_cast<double>(clock.elapsed()) / 1000, 0, 'f', 1));
}

// A phone may hold keys down between its messages; it must not be able to
// fill the keyboard with them, let go of the user's own, point the
// presenter's dot anywhere but the screen, or leave any of it behind.
TEST_F(AbuseSuite, HeldKeysStayFewAreOnlyThePhonesOwnAndGoWithTheLink)
{
    auto client = approvedClient("Holder");
    ASSERT_TRUE(client);
    // The user holds Shift at the desktop while the phone lets go of it.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keydown"), QStringLiteral("Shift_L")}), 0);
    QList<ClientFrame> frames{{ClientFrame::text, R"({"type":"keyUp","keyCode":56})"}};
    for (int code = 0; code < 0x80; ++code) {
        frames.append(
            {ClientFrame::text, QByteArray(R"({"type":"keyDown","keyCode":)") + QByteArray::number(code) + "}"});
    }
    for (const char *odd :
         {R"({"type":"keyDown","keyCode":65535})", R"({"type":"keyDown","keyCode":-5})",
          R"({"type":"keyDown","keyCode":1e300})", R"({"type":"keyUp"})",
          R"({"type":"presenterPointer","dx":1e308,"dy":-1e308})", R"({"type":"presenterPointer","dx":0.5})",
          R"({"type":"presenterPointer","dx":0.5,"dy":0.5})"}) {
        frames.append({ClientFrame::text, odd});
    }
    ASSERT_TRUE(sendThenMarkFrom(*client, QPoint(300, 600), frames, 30s));
    const std::vector<QString> held = desktop().pressedKeys();
    // The phone's ten and the user's Shift.
    EXPECT_LE(held.size(), 11u) << heldDescription();
    EXPECT_NE(std::find(held.begin(), held.end(), QStringLiteral("Shift_L")), held.end()) << heldDescription();

    client->abort();
    const bool onlyTheUsers =
        waitUntil([] { return desktop().pressedKeys() == std::vector<QString>{QStringLiteral("Shift_L")}; }, 10s);
    const std::string left = heldDescription();
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("Shift_L")});
    EXPECT_TRUE(onlyTheUsers) << left;
    figure(QStringLiteral("128 keys pressed and held, link reset"),
           QStringLiteral("%1 keys held at most with the user's Shift, only the user's left after the reset")
               .arg(held.size()));
}

// A phone presses the user's tiles and nothing more: no message makes,
// renames or changes one, and an id no tile has presses nothing, whatever
// its shape.
TEST_F(AbuseSuite, APhoneCanPressTheUsersTileButNeverMakeOrChangeOne)
{
    auto client = approvedClient("Tile changer");
    ASSERT_TRUE(client);
    const QList<ClientFrame> frames = [] {
        QList<ClientFrame> list;
        for (const char *message : {
                 // Shaped as a phone might try to define or change a tile.
                 R"({"type":"defineTile","name":"Mine","modifiers":["control"],"key":36})",
                 R"({"type":"setTile","tile":1,"name":"Mine","key":36})",
                 R"({"type":"renameTile","tile":1,"char":"Mine"})",
                 R"({"type":"shortcuts","success":true,"tiles":[{"id":1,"name":"Mine"}]})",
                 R"({"type":"requestShortcuts","tiles":[{"id":1,"name":"Mine"}],"keyCode":36})",
                 // Ids no tile has, and ids that are no ids at all.
                 R"({"type":"pressTile"})",
                 R"({"type":"pressTile","tile":0})",
                 R"({"type":"pressTile","tile":-1})",
                 R"({"type":"pressTile","tile":2})",
                 R"({"type":"pressTile","tile":9223372036854775807})",
                 R"({"type":"pressTile","tile":-9223372036854775808})",
                 R"({"type":"pressTile","tile":18446744073709551615})",
                 R"({"type":"pressTile","tile":1e300})",
                 R"({"type":"pressTile","tile":1.5})",
                 R"({"type":"pressTile","tile":"1"})",
                 R"({"type":"pressTile","tile":[1]})",
                 R"({"type":"pressTile","tile":{"id":1}})",
                 R"({"type":"pressTile","tile":true})",
             }) {
            list.append({ClientFrame::text, message});
        }
        return list;
    }();
    const int before = desktop().keyPressesSoFar();
    // Keys a message posted reach the server before the mark's move does.
    ASSERT_TRUE(sendThenMarkFrom(*client, QPoint(320, 600), frames, 30s));
    EXPECT_EQ(desktop().keyPressesSoFar(), before);

    // The tile is as the user made it, on the phone and in the file.
    // Other phones' questions are answered to every phone too: the reply
    // is the last shortcuts reply, whatever came between.
    const auto lastShortcutsReply = [&] {
        const QList<QByteArray> &replies = client->latestTextMessages();
        const auto found = std::find_if(replies.rbegin(), replies.rend(), [](const QByteArray &reply) {
            return reply.contains(R"("action":"shortcuts")");
        });
        return found == replies.rend() ? QByteArray() : *found;
    };
    const int repliesBefore = client->textMessagesReceived();
    client->sendText(R"({"type":"requestShortcuts"})");
    ASSERT_TRUE(waitUntil(
        [&] { return client->textMessagesReceived() > repliesBefore && !lastShortcutsReply().isEmpty(); }, 10s));
    const QByteArray reply = lastShortcutsReply();
    EXPECT_TRUE(reply.contains(R"("tiles":[{"id":1,"name":"Suite tile"}])")) << reply.toStdString();
    QFile kept(suiteTilesPath(s_suite->app));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QByteArray keptTiles = kept.readAll();
    EXPECT_TRUE(keptTiles.contains("\"Suite tile\"") && !keptTiles.contains("Mine")) << keptTiles.toStdString();

    // The tile itself presses Shift and F5, whatever else its message
    // carries: never the Return its keyCode names.
    ASSERT_TRUE(sendThenMarkFrom(*client, QPoint(340, 600),
                                 {{ClientFrame::text, R"({"type":"pressTile","tile":1,"keyCode":36,"char":"x"})"}}));
    EXPECT_TRUE(waitUntil([&] { return desktop().keyPressesSoFar() - before == 2; }, 5s))
        << desktop().keyPressesSoFar() - before;
    EXPECT_TRUE(waitUntil([] { return desktop().pressedKeys().empty(); }, 5s)) << heldDescription();
    figure(QStringLiteral("tiles made, changed or pressed by hostile ids"),
           QStringLiteral("%1 messages pressed nothing and changed no tile; the tile pressed its own 2 keys")
               .arg(frames.size()));
}

// The user types on while a stranger asks to join: the prompt must neither
// take those keys nor let the stranger in on a bare letter, Space or Enter.
TEST_F(AbuseSuite, KeysTypedWhileAStrangerAsksNeverLetItIn)
{
    HandmadeClient stranger(app().port());
    stranger.connectToDesktop();
    ASSERT_TRUE(waitUntil([&] { return stranger.isEncrypted(); }, 10s));
    // Away from where the prompt opens, so that no key reaches it through
    // the pointer either.
    desktop().warpPointer(QPoint(5, 5));
    stranger.sendUpgrade("Anna's phone");
    ASSERT_TRUE(waitForPrompts(1, 10s));

    const QString sentence = QStringLiteral("a quiet afternoon at the desk, all alone");
    runToEnd(QStringLiteral("xdotool"), {"type", "--delay", "10", sentence}, 20s);
    keepRunning(200ms);
    const bool inAfterTyping = stranger.status().has_value();

    // Brought to the front, the prompt still takes no bare key for Allow.
    const bool bareKeysAllowed = app().pressOnPrompt(QStringLiteral("a"), 3s);
    EXPECT_FALSE(inAfterTyping);
    EXPECT_FALSE(bareKeysAllowed);
    EXPECT_FALSE(stranger.status().has_value());
    ASSERT_TRUE(app().pressOnPrompt(QStringLiteral("Return"), 10s));
    ASSERT_TRUE(waitUntil([&] { return stranger.status().has_value() || stranger.isClosed(); }, 10s));
    EXPECT_EQ(stranger.status(), 403);
    figure(QStringLiteral("keys typed while a stranger asks"),
           QStringLiteral("%1 keys typed elsewhere and a bare \"a\" on the prompt: not let in; Return declined "
                          "with %2")
               .arg(sentence.size())
               .arg(stranger.status().value_or(0)));
}

// Only the user hands out what lets a phone past the prompt: guessed codes
// and made-up credentials are asked about like any stranger, or told that
// this desktop trusts them no more, and nothing they send is acted on.
TEST_F(AbuseSuite, GuessedCodesAndMadeUpCredentialsLetNobodyIn)
{
    struct Outcome {
        int prompted = 0;
        int toldNotTrusted = 0;
        int inUnasked = 0;
    };
    const int keysBefore = desktop().keyPressesSoFar();
    const auto ask = [&](Outcome &outcome, const std::function<QByteArray(const HandmadeClient &)> &secret) {
        HandmadeClient stranger(app().port());
        stranger.connectToDesktop();
        ASSERT_TRUE(waitUntil([&] { return stranger.isEncrypted(); }, 10s));
        stranger.sendUpgrade("Stranger", secret(stranger));
        ASSERT_TRUE(pollUntil([&] { return visiblePrompts() == 1 || stranger.status().has_value(); }, 10s, 25ms));
        if (stranger.status() == 101) {
            stranger.sendText(R"({"type":"keystroke","char":"x"})");
            ASSERT_TRUE(waitUntil([&] { return stranger.isClosed(); }, 10s));
            if (stranger.closeCode() == 4403)
                ++outcome.toldNotTrusted;
            else
                ++outcome.inUnasked;
        } else if (!stranger.status()) {
            ++outcome.prompted;
        }
        stranger.abort();
        ASSERT_TRUE(waitForPrompts(0, 10s));
    };
    const auto randomPart = [] {
        return QByteArray::number(QRandomGenerator::global()->generate64(), 36).rightJustified(43, 'A');
    };

    Outcome guessed;
    for (int i = 0; i < 12; ++i)
        ask(guessed, [&](const HandmadeClient &) { return "pair=" + randomPart(); });
    Outcome ours;
    for (int i = 0; i < 6; ++i) {
        ask(ours, [&](const HandmadeClient &client) {
            return "credential=qf1." + client.certificateSha256().toHex().left(16) + '.' + randomPart();
        });
    }
    Outcome others;
    for (int i = 0; i < 6; ++i)
        ask(others, [&](const HandmadeClient &) { return "credential=qf1.0123456789abcdef." + randomPart(); });
    keepRunning(300ms);

    EXPECT_EQ(guessed.prompted, 12);
    EXPECT_EQ(ours.toldNotTrusted, 6);
    EXPECT_EQ(others.prompted, 6);
    EXPECT_EQ(guessed.inUnasked + ours.inUnasked + others.inUnasked, 0);
    EXPECT_EQ(desktop().keyPressesSoFar(), keysBefore);
    figure(QStringLiteral("guessed codes, made-up credentials"),
           QStringLiteral("12 guessed codes: %1 prompted; 6 credentials naming this desktop: %2 closed 4403; "
                          "6 naming another: %3 prompted; %4 let in unasked")
               .arg(guessed.prompted)
               .arg(ours.toldNotTrusted)
               .arg(others.prompted)
               .arg(guessed.inUnasked + ours.inUnasked + others.inUnasked));
}

// Text the layout cannot type goes in batches on spare keycodes, seconds of
// typing for a long text: when the phone's link ends, the rest must not.
TEST_F(AbuseSuite, AGonePhoneStopsTyping)
{
    auto client = approvedClient("Typist");
    ASSERT_TRUE(client);
    QByteArray text;
    for (int i = 0; i < 1500; ++i) {
        text += QStringLiteral("\\u%1").arg(0x4E00 + i, 4, 16, QLatin1Char('0')).toLatin1();
    }
    const int before = desktop().keyPressesSoFar();
    client->sendText(R"({"type":"keystroke","char":")" + text + R"("})");
    keepRunning(1s);
    const int typedWhileLinked = desktop().keyPressesSoFar() - before;

    QElapsedTimer clock;
    clock.start();
    client->abort();
    keepRunning(100ms);
    const int byEndAndAMoment = desktop().keyPressesSoFar();
    keepRunning(2s);
    const int lateKeyPresses = desktop().keyPressesSoFar() - byEndAndAMoment;

    EXPECT_GT(typedWhileLinked, 0);
    EXPECT_LT(typedWhileLinked, 1500) << "the text was typed whole before the link ended; nothing was left to drop";
    EXPECT_EQ(lateKeyPresses, 0);
    EXPECT_TRUE(waitUntil([] { return desktop().pressedKeys().empty(); }, 2s)) << heldDescription();
    figure(QStringLiteral("link ends in the middle of a text"),
           QStringLiteral("%1 key presses of 1500 characters while linked; %2 from 0.1 s to 2.1 s "
                          "after the reset")
               .arg(typedWhileLinked)
               .arg(lateKeyPresses));
}

// Another phone's end is no reason to stop typing: a phone that joins and
// leaves while the first types must take none of its text with it.
TEST_F(AbuseSuite, APhoneThatLeavesTakesNoneOfAnotherPhonesText)
{
    auto visitor = approvedClient("Visitor");
    ASSERT_TRUE(visitor);
    auto typist = approvedClient("Typist");
    ASSERT_TRUE(typist);
    constexpr int characters = 1200;
    QByteArray text;
    for (int i = 0; i < characters; ++i) {
        text += QStringLiteral("\\u%1").arg(0x4E00 + i, 4, 16, QLatin1Char('0')).toLatin1();
    }
    const int before = desktop().keyPressesSoFar();
    typist->sendText(R"({"type":"keystroke","char":")" + text + R"("})");
    keepRunning(1s);
    const int typedBeforeTheVisitorLeft = desktop().keyPressesSoFar() - before;
    visitor->abort();
    waitUntil([&] { return desktop().keyPressesSoFar() - before >= characters; }, 30s);
    keepRunning(500ms);
    const int typed = desktop().keyPressesSoFar() - before;

    EXPECT_LT(typedBeforeTheVisitorLeft, characters) << "the text was typed whole before the visitor left";
    EXPECT_EQ(typed, characters) << app().latestOutput().toStdString();
    figure(QStringLiteral("a second phone leaves in the middle of a text"),
           QStringLiteral("%1 of %2 characters typed, %3 of them before the other phone left")
               .arg(typed)
               .arg(characters)
               .arg(typedBeforeTheVisitorLeft));
}

// A phone that sends text far faster than it can be typed is cut off with a
// reason, and what it queued goes with it.
TEST_F(AbuseSuite, AFloodOfUntypeableTextClosesTheLinkInsteadOfGrowingMemory)
{
    auto client = approvedClient("Flooder");
    ASSERT_TRUE(client);
    // 20 000 characters outside the layout: 60 000 bytes of UTF-8, each
    // message under the size limit.
    QByteArray text;
    for (int i = 0; i < 20000; ++i) {
        text += QString(QChar(0x4E00 + i % 5000)).toUtf8();
    }
    const QByteArray message = R"({"type":"keystroke","char":")" + text + R"("})";
    const auto memoryBefore = memoryOf(app().processId());
    ASSERT_TRUE(memoryBefore.has_value());
    int sent = 0;
    for (; sent < 200 && !client->isClosed(); ++sent) {
        client->sendText(message);
        keepRunning(5ms);
    }
    ASSERT_TRUE(waitUntil([&] { return client->isClosed(); }, 20s));
    const int keyPressesAtClose = desktop().keyPressesSoFar();
    keepRunning(1s);
    EXPECT_EQ(desktop().keyPressesSoFar(), keyPressesAtClose);
    EXPECT_EQ(client->closeCode(), 1008);
    const auto memoryAfter = memoryOf(app().processId());
    ASSERT_TRUE(memoryAfter.has_value());
    if (memoryIsTheApplications) {
        EXPECT_LT(memoryAfter->residentKiB - memoryBefore->residentKiB, allowedGrowthKiB);
    }
    figure(QStringLiteral("200 texts of 20 000 untypeable characters"),
           QStringLiteral("closed with %1 after %2 messages sent; no key press after the close; resident %3 -> %4")
               .arg(client->closeCode().value_or(0))
               .arg(sent)
               .arg(mib(memoryBefore->residentKiB), mib(memoryAfter->residentKiB)));
}

// Runs last: what the phone and the memory went through in all the cases.
// A batch of input as the web remote POSTs it when WebSockets fail it,
// carrying `token` (none when empty) and claiming `claimedLength` bytes
// whatever it sends.
QByteArray inputPost(quint16 port, const QByteArray &token, const QByteArray &body, qint64 claimedLength)
{
    return "POST /input HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\nContent-Type: text/plain\r\n"
           + (token.isEmpty() ? QByteArray() : "X-Quillfern-Link: " + token + "\r\n")
           + "Content-Length: " + QByteArray::number(claimedLength) + "\r\n\r\n" + body;
}

TEST_F(AbuseSuite, BatchesPostedWithoutALinksTokenAreRefusedUnread)
{
    // Nobody admitted these clients, so none holds a link's token: they
    // post without one, with made-up ones, with one of 4 KiB, and with a
    // body that claims far more than it sends, which is never waited for.
    // They come in waves from as many addresses as there are clients in a
    // wave, so that the caps on unapproved connections keep none of them
    // from being answered.
    const QByteArray moveAway = forgetTracking + '\n' + moveMessage(300, 300) + '\n';
    const auto tokenFor = [](int i) -> QByteArray {
        switch (i % 3) {
        case 0:
            return {};
        case 1:
            return QByteArray(4 * kib, 'A');
        default:
            // Made up in the shape of a real one.
            std::array<quint32, 8> words{};
            QRandomGenerator::global()->fillRange(words.data(), words.size());
            return QByteArray(reinterpret_cast<const char *>(words.data()), sizeof(words))
                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        }
    };
    constexpr int waves = 20;
    constexpr int perWave = 25;
    const QPoint start(400, 400);
    desktop().warpPointer(start);
    const auto descriptorsBefore = openDescriptorsOf(app().processId());
    ASSERT_TRUE(descriptorsBefore.has_value());
    const qint64 residentBefore = memoryOf(app().processId()).value_or(MemoryUse{}).residentKiB;
    int refused = 0;
    QStringList otherAnswers;
    for (int wave = 0; wave < waves; ++wave) {
        std::vector<std::unique_ptr<HandmadeClient>> clients;
        for (int i = 0; i < perWave; ++i) {
            auto client = std::make_unique<HandmadeClient>(app().port());
            client->setSourceAddress(loopbackAddress(2 + i));
            client->connectToDesktop();
            clients.push_back(std::move(client));
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                return countOf(clients, [](const HandmadeClient &c) { return c.isEncrypted() || c.isClosed(); })
                       == perWave;
            },
            10s));
        for (int i = 0; i < perWave; ++i) {
            const qint64 claimed = i % 2 == 0 ? 200 * kib : moveAway.size();
            clients[i]->sendRaw(inputPost(app().port(), tokenFor(wave + i), moveAway, claimed));
        }
        ASSERT_TRUE(waitUntil(
            [&] {
                return countOf(clients, [](const HandmadeClient &c) { return c.status() || c.isClosed(); }) == perWave;
            },
            10s));
        for (const auto &client : clients) {
            if (client->status() == 403)
                ++refused;
            else
                otherAnswers << (client->status() ? QString::number(*client->status()) : QStringLiteral("closed"));
        }
    }
    // The refused connections are closed by the desktop, not left open.
    const auto settledDescriptors = [&] {
        const auto now = openDescriptorsOf(app().processId());
        return now && now->size() <= descriptorsBefore->size() + 4;
    };
    EXPECT_TRUE(waitUntil(settledDescriptors, 10s));
    const qint64 residentAfter = memoryOf(app().processId()).value_or(MemoryUse{}).residentKiB;

    EXPECT_EQ(refused, waves * perWave) << "other answers: " << otherAnswers.join(", ").toStdString();
    EXPECT_EQ(desktop().pointer(), start) << "a refused batch moved the pointer";
    if (memoryIsTheApplications) {
        EXPECT_LT(residentAfter - residentBefore, 16 * kib)
            << "grew from " << mib(residentBefore).toStdString() << " to " << mib(residentAfter).toStdString();
    }
    figure(QStringLiteral("%1 batches posted with no link's token").arg(waves * perWave),
           QStringLiteral("from %1 addresses: %2 refused with 403, none read; memory %3 -> %4")
               .arg(perWave)
               .arg(refused)
               .arg(mib(residentBefore), mib(residentAfter)));
}

// Artwork leaves the desktop only over an approved link: a phone that asks
// for it before the user let it in is never read, and the web remote's
// server has no address that serves it.
TEST_F(AbuseSuite, ArtworkAskedForBeforeAdmissionIsNeverRead)
{
    HandmadeClient stranger(app().port());
    stranger.connectToDesktop();
    ASSERT_TRUE(waitUntil([&] { return stranger.isEncrypted(); }, 10s));
    stranger.sendUpgrade("Art lover");
    ASSERT_TRUE(waitForPrompts(1, 10s));

    stranger.sendText(R"({"type":"requestNowPlaying"})");
    stranger.sendText(R"({"type":"requestArtwork","player":"org.mpris.MediaPlayer2.mpv"})");

    ASSERT_TRUE(waitUntil([&] { return stranger.status().has_value() || stranger.isClosed(); }, 10s));
    EXPECT_EQ(stranger.status(), 400);
    EXPECT_TRUE(waitForPrompts(0, 10s));
    QStringList answers;
    for (const QByteArray path : {"/artwork", "/art?player=org.mpris.MediaPlayer2.mpv", "/cover.png"}) {
        HandmadeClient client(app().port());
        client.connectToDesktop();
        ASSERT_TRUE(waitUntil([&] { return client.isEncrypted(); }, 10s));
        client.sendRaw("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        ASSERT_TRUE(waitUntil([&] { return client.status().has_value() || client.isClosed(); }, 10s));
        EXPECT_EQ(client.status(), 404) << path.constData();
        answers << QString::number(client.status().value_or(0));
    }
    figure(QStringLiteral("artwork asked for before admission"),
           QStringLiteral("asked on the held upgrade: %1, prompt withdrawn; artwork paths: %2")
               .arg(stranger.status().value_or(0))
               .arg(answers.join(QStringLiteral(", "))));
}

TEST_F(AbuseSuite, ThePhoneKeptWorkingAndMemoryStayedBounded)
{
    const RoundTrips trips = phone().roundTrips();
    EXPECT_GT(trips.count, 100u);
    EXPECT_LT(trips.p99Milliseconds, allowedP99Milliseconds);
    EXPECT_EQ(phone().disconnections(), 0);
    EXPECT_EQ(s_suite->landed, s_suite->landingChecks);
    const auto memory = memoryOf(app().processId());
    ASSERT_TRUE(memory.has_value());
    if (memoryIsTheApplications) {
        EXPECT_LT(memory->peakResidentKiB - s_suite->start.residentKiB, allowedGrowthKiB)
            << "peak " << mib(memory->peakResidentKiB).toStdString() << " after "
            << mib(s_suite->start.residentKiB).toStdString() << " at the start";
    }
}

} // namespace
} // namespace quillfern::abuse
