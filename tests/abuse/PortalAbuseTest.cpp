#include "ApprovedClient.h"
#include "EventLoopWait.h"
#include "FigureTable.h"
#include "HandmadeClient.h"
#include "LinkFlood.h"
#include "PhoneMessages.h"
#include "ProcessMemory.h"
#include "RequireFacility.h"
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

#include <algorithm>
#include <optional>

// The real application on a Wayland session whose desktop's remote-desktop
// portal is the stand-in program, on a message bus of the test's own: the
// phone's input leaves the application as the portal's Notify calls, which
// the stand-in prints one a line, while the prompt stays on the test's X
// display. Each case has an application of its own, apart from the one the
// other abuse cases share, since a case here ends its portal session for
// good.

namespace quillfern::abuse {
namespace {

using namespace std::chrono_literals;

// A motion the flood never makes, as the stand-in prints it once the
// application has halved the phone's move.
const QByteArray markerMove = moveMessage(74, 46);
const QString markerMotion = QStringLiteral("NotifyPointerMotion 37 23");

bool isNotifyLine(const QString &line)
{
    return line.startsWith(QLatin1String("Notify"));
}

// A call the stand-in refused prints with the error after an arrow.
bool isRefusal(const QString &line)
{
    return line.contains(QLatin1String(" -> "));
}

int countOf(const QStringList &lines, const std::function<bool(const QString &)> &predicate)
{
    return static_cast<int>(std::count_if(lines.cbegin(), lines.cend(), predicate));
}

int countStartingWith(const QStringList &lines, const QString &call)
{
    return countOf(lines, [&](const QString &line) { return line.startsWith(call + QLatin1Char(' ')); });
}

// What a phone sends to swamp the desktop: moves there and back, with a
// click every 50th message and a typed word every 100th, as frames ready to
// go on the wire.
QByteArray floodFrames(int messages)
{
    const QByteArray forth = ClientFrame{ClientFrame::text, moveMessage(4, 0)}.encoded();
    const QByteArray back = ClientFrame{ClientFrame::text, moveMessage(-4, 0)}.encoded();
    const QByteArray click = ClientFrame{ClientFrame::text, R"({"type":"click"})"}.encoded();
    const QByteArray word = ClientFrame{ClientFrame::text, R"({"type":"keystroke","char":"flood"})"}.encoded();
    QByteArray frames;
    for (int i = 1; i <= messages; ++i) {
        frames += i % 100 == 0 ? word : i % 50 == 0 ? click : i % 2 == 0 ? back : forth;
    }
    return frames;
}

// The phone asks for the media state; how long the answer took, nothing
// when none came. By then the desktop has handled everything the phone sent
// before, in order. Only with no other phone asking: answers go to all.
std::optional<qint64> mediaStateRoundTrip(HandmadeClient &phone)
{
    const int before = phone.textMessagesReceived();
    QElapsedTimer clock;
    clock.start();
    phone.sendText(requestMediaState);
    if (!waitUntil([&] { return phone.textMessagesReceived() > before || phone.isClosed(); }, 60s)
        || phone.isClosed()) {
        return std::nullopt;
    }
    return clock.elapsed();
}

// A session bus of its own with the stand-in portal on it, as the desktop
// of a Wayland session offers it.
class StandInDesktop {
public:
    StandInDesktop()
    {
        QObject::connect(&m_portal, &QProcess::readyReadStandardOutput, [this] {
            while (m_portal.canReadLine()) {
                m_lines << QString::fromUtf8(m_portal.readLine().trimmed());
            }
        });
    }

    ~StandInDesktop()
    {
        for (QProcess *process : {&m_portal, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000)) {
                    process->kill();
                    process->waitForFinished();
                }
            }
        }
    }

    StandInDesktop(const StandInDesktop &) = delete;
    StandInDesktop &operator=(const StandInDesktop &) = delete;

    // Why the portal does not serve; empty once it does.
    QString start(const QStringList &portalArguments)
    {
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_bus.waitForStarted() || !waitUntil([this] { return m_bus.canReadLine(); }, 10s)) {
            return QStringLiteral("dbus-daemon printed no address");
        }
        m_busAddress = QString::fromUtf8(m_bus.readLine().trimmed());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
        m_portal.setProcessEnvironment(environment);
        m_portal.start(QStringLiteral(QUILLFERN_PORTAL_STAND_IN_PATH), portalArguments);
        if (!m_portal.waitForStarted()
            || !waitUntil([this] { return m_lines.contains(QStringLiteral("ready")) || !isRunning(); }, 10s)
            || !isRunning()) {
            return QStringLiteral("the stand-in portal did not start: ")
                   + QString::fromUtf8(m_portal.readAllStandardError());
        }
        return {};
    }

    QString busAddress() const { return m_busAddress; }
    bool isRunning() const { return m_portal.state() == QProcess::Running; }
    // One per call received, in order, and "closed N" after each close.
    const QStringList &lines() const { return m_lines; }

    // Closes every session as the desktop would. The index of the line that
    // says so, which comes once every client knows and after every call it
    // made before; nothing when it did not come.
    std::optional<qsizetype> closeSessions()
    {
        const auto closings = [this] {
            return countOf(m_lines, [](const QString &line) { return line.startsWith(QLatin1String("closed ")); });
        };
        const int before = closings();
        if (::kill(static_cast<pid_t>(m_portal.processId()), SIGUSR1) != 0
            || !waitUntil([&] { return closings() > before; }, 10s)) {
            return std::nullopt;
        }
        for (qsizetype i = m_lines.size() - 1; i >= 0; --i) {
            if (m_lines.at(i).startsWith(QLatin1String("closed "))) {
                return i;
            }
        }
        return std::nullopt;
    }

private:
    QProcess m_bus;
    QProcess m_portal;
    QString m_busAddress;
    QStringList m_lines;
};

class PortalAbuse : public ::testing::Test {
protected:
    static void TearDownTestSuite()
    {
        if (!s_figures.isEmpty()) {
            publish(QStringLiteral("Abuse suite against the remote-desktop portal's stand-in"), s_figures);
        }
    }

    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(e2e::desktopToolsAvailable(),
                                   "needs an X display (DISPLAY) and xdotool for the prompt");
        QUILLFERN_REQUIRE_FACILITY(!QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(),
                                   "dbus-daemon is not installed");
    }

    // The application on a Wayland session whose portal takes
    // `portalArguments`; the desktop starts its session at once, as it
    // does for a user who allowed remote control before.
    void startOnPortal(const QStringList &portalArguments)
    {
        const QString failure = m_desktop.start(portalArguments);
        ASSERT_TRUE(failure.isEmpty()) << failure.toStdString();
        m_app.setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_desktop.busAddress());
        m_app.setEnvironment(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        m_app.setEnvironment(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("GNOME"));
        m_app.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), QString());
        // Not taken for a second start of the other cases' application.
        m_app.setEnvironment(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        ASSERT_TRUE(m_app.start()) << m_app.output().toStdString();
        ASSERT_TRUE(waitUntil(
            [&] {
                return m_app.latestOutput().contains(QLatin1String("input goes through the desktop's remote-desktop"))
                       && countStartingWith(m_desktop.lines(), QStringLiteral("Start")) == 1;
            },
            10s))
            << m_app.latestOutput().toStdString() << m_desktop.lines().join(QLatin1Char('\n')).toStdString();
    }

    // The phone's marker move; true once the desktop took it as motion.
    bool moveArrives(HandmadeClient &phone)
    {
        const qsizetype from = m_desktop.lines().size();
        phone.sendText(forgetTracking);
        phone.sendText(markerMove);
        return waitUntil([&] { return m_desktop.lines().indexOf(markerMotion, from) >= 0 || phone.isClosed(); }, 30s)
               && !phone.isClosed();
    }

    qint64 residentKiB() { return memoryOf(m_app.processId()).value_or(MemoryUse{}).residentKiB; }

    static void figure(const QString &what, const QString &phone, const QString &figures)
    {
        s_figures.add(what, phone, figures);
    }

    QTemporaryDir m_runtime;
    StandInDesktop m_desktop;
    e2e::RunningApp m_app;
    static FigureTable s_figures;
};

FigureTable PortalAbuse::s_figures;

// The desktop ends the session and the phone floods at once: one dialog
// comes, nothing the phone sent while it was up goes anywhere, and input
// works once the new session started. When that session ends too, no flood
// brings the dialog back.
TEST_F(PortalAbuse, AFloodAfterTheDesktopEndedTheSessionAsksOnceAndThenNoMore)
{
    ASSERT_NO_FATAL_FAILURE(startOnPortal({}));
    auto phone = approvedClient(m_app, "Flooding phone");
    ASSERT_TRUE(phone);
    ASSERT_TRUE(moveArrives(*phone));
    constexpr int floodMessages = 3000;
    const QByteArray flood = floodFrames(floodMessages);

    const std::optional<qsizetype> firstClose = m_desktop.closeSessions();
    ASSERT_TRUE(firstClose);
    phone->sendRaw(flood);
    ASSERT_TRUE(mediaStateRoundTrip(*phone)) << m_app.latestOutput().toStdString();
    EXPECT_TRUE(moveArrives(*phone)) << "input did not work again in the new session";
    const QStringList afterFirst = m_desktop.lines().mid(*firstClose + 1);
    EXPECT_EQ(countStartingWith(afterFirst, QStringLiteral("CreateSession")), 1);
    EXPECT_EQ(countStartingWith(afterFirst, QStringLiteral("SelectDevices")), 1);
    EXPECT_EQ(countStartingWith(afterFirst, QStringLiteral("Start")), 1);
    const auto newStart = std::find_if(afterFirst.cbegin(), afterFirst.cend(),
                                       [](const QString &line) { return line.startsWith(QLatin1String("Start ")); });
    const QStringList beforeNewStart(afterFirst.cbegin(), newStart);
    EXPECT_EQ(countOf(beforeNewStart, isNotifyLine), 0) << beforeNewStart.join(QLatin1Char('\n')).toStdString();
    // The stand-in has no clipboard and no EIS, as portal 1.16 has neither,
    // and refuses the new session's requests for them (a build with libei
    // asks for EIS); those calls went to a live session.
    const auto isRefusedInGoneSession = [](const QString &line) {
        return isRefusal(line) && !line.startsWith(QLatin1String("Clipboard.RequestClipboard "))
               && !line.startsWith(QLatin1String("ConnectToEIS "));
    };
    EXPECT_EQ(countOf(afterFirst, isRefusedInGoneSession), 0) << "calls went to a session that was gone:\n"
                                                              << afterFirst.join(QLatin1Char('\n')).toStdString();
    const int notifiedInNewSession = countOf(QStringList(newStart, afterFirst.cend()), isNotifyLine);

    const std::optional<qsizetype> secondClose = m_desktop.closeSessions();
    ASSERT_TRUE(secondClose);
    const qint64 residentBefore = residentKiB();
    phone->sendRaw(flood);
    const std::optional<qint64> roundTrip = mediaStateRoundTrip(*phone);
    EXPECT_TRUE(roundTrip) << "the phone got no answer after its second flood";
    phone->sendText(markerMove);
    // With no session left, closing prints at once what came before it.
    const std::optional<qsizetype> barrier = m_desktop.closeSessions();
    ASSERT_TRUE(barrier);
    const qint64 residentAfter = residentKiB();
    EXPECT_EQ(m_desktop.lines().at(*barrier), QStringLiteral("closed 0"));
    const QStringList afterSecond = m_desktop.lines().mid(*secondClose + 1, *barrier - *secondClose - 1);
    EXPECT_EQ(afterSecond, QStringList()) << "the desktop was called after its second close";
    EXPECT_TRUE(m_app.isRunning()) << m_app.latestOutput().toStdString();
    if (memoryIsTheApplications) {
        EXPECT_LT(residentAfter - residentBefore, allowedGrowthKiB)
            << "grew from " << mib(residentBefore).toStdString() << " to " << mib(residentAfter).toStdString();
    }

    figure(QStringLiteral("portal: flood after the desktop ended the session"),
           roundTrip ? QStringLiteral("%1 ms (n=1)").arg(*roundTrip) : QStringLiteral("no answer"),
           QStringLiteral("%1 messages after the first close: 1 new session asked for, no Notify before its Start, "
                          "%2 Notify calls after it, the marker move arrived; %1 after the second close: %3 calls; "
                          "resident %4 -> %5")
               .arg(floodMessages)
               .arg(notifiedInNewSession)
               .arg(afterSecond.size())
               .arg(mib(residentBefore), mib(residentAfter)));
}

// A phone types one character the layout lacks after another as fast as the
// link takes them, each of which the desktop pastes through its clipboard:
// the characters that wait behind a paste join into one, none is lost, the
// phone is never handed the user's copy, and the copy is on the clipboard
// when the flood is over.
TEST_F(PortalAbuse, AFloodOfTextToPasteLosesNothingAndLeavesTheUsersCopyOnTheClipboard)
{
    const QString usersCopy = QStringLiteral("the user's own copy");
    ASSERT_NO_FATAL_FAILURE(startOnPortal({QStringLiteral("--clipboard"), usersCopy}));
    auto phone = approvedClient(m_app, "Pasting phone");
    ASSERT_TRUE(phone);
    constexpr int floodMessages = 2000;
    const QByteArray accent = ClientFrame{ClientFrame::text, R"({"type":"keystroke","char":"\u00e9"})"}.encoded();
    const qint64 residentBefore = residentKiB();
    const int repliesBefore = phone->textMessagesReceived();
    phone->sendRaw(accent.repeated(floodMessages));

    const auto pastes = [this] {
        QStringList texts;
        for (const QString &line : m_desktop.lines()) {
            if (line.startsWith(QLatin1String("pasted "))) {
                texts << line.mid(7);
            }
        }
        return texts;
    };
    const auto accentsPasted = [&] { return static_cast<int>(pastes().join(QString()).count(QChar(0xe9))); };
    EXPECT_TRUE(waitUntil([&] { return accentsPasted() >= floodMessages || phone->isClosed(); }, 60s))
        << accentsPasted() << " of " << floodMessages << " pasted";
    const qint64 residentAfter = residentKiB();
    EXPECT_FALSE(phone->isClosed()) << "the phone was cut off after " << accentsPasted() << " characters";
    EXPECT_EQ(accentsPasted(), floodMessages);
    const qsizetype pasteCount = pastes().size();
    EXPECT_LT(pasteCount, floodMessages) << "the characters that waited were pasted one by one";

    EXPECT_EQ(phone->textMessagesReceived(), repliesBefore) << "the phone was told something of the pastes";

    // What the focused program finds when the user pastes now.
    phone->sendText(R"({"type":"cmdPaste"})");
    EXPECT_TRUE(waitUntil([&] { return pastes().size() > pasteCount; }, 30s));
    EXPECT_EQ(pastes().value(pasteCount), usersCopy);
    EXPECT_TRUE(m_app.isRunning()) << m_app.latestOutput().toStdString();
    if (memoryIsTheApplications) {
        EXPECT_LT(residentAfter - residentBefore, allowedGrowthKiB)
            << "grew from " << mib(residentBefore).toStdString() << " to " << mib(residentAfter).toStdString();
    }
    figure(QStringLiteral("portal: flood of characters the layout lacks"), QStringLiteral("-"),
           QStringLiteral("%1 messages of one \u00e9: %2 pastes, %3 characters pasted, the user's copy back; "
                          "resident %4 -> %5")
               .arg(floodMessages)
               .arg(pasteCount)
               .arg(accentsPasted())
               .arg(mib(residentBefore), mib(residentAfter)));
}

// The desktop answers each Notify call 20 ms late, so that at most 400 a
// second go through, while a phone sends moves as fast as the link takes
// them: the application holds what it may and then cuts the phone off,
// rather than queueing without end.
TEST_F(PortalAbuse, APhoneThatOutrunsASlowDesktopIsCutOffBeforeMemoryGrows)
{
    ASSERT_NO_FATAL_FAILURE(startOnPortal({QStringLiteral("--notify-delay-ms"), QStringLiteral("20")}));
    auto flooder = approvedClient(m_app, "Fast phone");
    ASSERT_TRUE(flooder);
    const qint64 residentBefore = residentKiB();
    const LinkFloodOutcome flood = floodUntilClosed(*flooder, floodFrames(1000), 1000, 2000000, 60s, m_app.processId());
    const qsizetype linesAtClose = m_desktop.lines().size();
    const int notified = countOf(m_desktop.lines(), isNotifyLine);
    EXPECT_TRUE(flooder->isClosed()) << "the desktop took " << flood.sent << " messages in " << flood.seconds << " s";
    EXPECT_EQ(flooder->closeCode(), 1008);
    const QString ending = flooder->closeCode()
                               ? QStringLiteral("the desktop closed the link with %1").arg(*flooder->closeCode())
                               : QStringLiteral("the link was not closed with a reason");
    const qint64 growthKiB = flood.highestResidentKiB - residentBefore;
    if (memoryIsTheApplications) {
        EXPECT_LT(growthKiB, allowedGrowthKiB)
            << "input waiting for the desktop filled " << mib(growthKiB).toStdString();
    }

    // Once the flood is gone, the next phone's input goes through.
    flooder.reset();
    auto phone = approvedClient(m_app, "Phone after the flood");
    ASSERT_TRUE(phone);
    const std::optional<qint64> roundTrip = mediaStateRoundTrip(*phone);
    EXPECT_TRUE(roundTrip);
    EXPECT_TRUE(moveArrives(*phone)) << "input did not work again after the flood";
    EXPECT_TRUE(m_app.isRunning()) << m_app.latestOutput().toStdString();
    const qint64 residentAfter = residentKiB();
    // What waited for the desktop went with the link: past the close only
    // the releases of what the flood held down and the next phone's move
    // reach it.
    const int notifiedAfterClose = countOf(m_desktop.lines().mid(linesAtClose), isNotifyLine);
    EXPECT_LE(notifiedAfterClose, 16) << m_desktop.lines().mid(linesAtClose).join(QLatin1Char('\n')).toStdString();

    figure(QStringLiteral("portal: phone outruns a desktop 20 ms late"),
           roundTrip ? QStringLiteral("%1 ms (n=1)").arg(*roundTrip) : QStringLiteral("no answer"),
           QStringLiteral("%1 messages in %2 s, %3 Notify calls taken meanwhile; %4; resident %5 -> %6 at most, "
                          "%7 after; %8 Notify calls after the close, with the next phone's move")
               .arg(flood.sent)
               .arg(flood.seconds, 0, 'f', 1)
               .arg(notified)
               .arg(ending)
               .arg(mib(residentBefore), mib(flood.highestResidentKiB), mib(residentAfter))
               .arg(notifiedAfterClose));
}

} // namespace
} // namespace quillfern::abuse
