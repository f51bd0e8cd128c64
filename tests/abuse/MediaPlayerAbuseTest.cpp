#include "ApprovedClient.h"
#include "EventLoopWait.h"
#include "FigureTable.h"
#include "FloodingMediaPlayer.h"
#include "HandmadeClient.h"
#include "PrivateBus.h"
#include "ProcessCpu.h"
#include "ProcessMemory.h"
#include "RequireFacility.h"
#include "RunningApp.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// The real application on a session bus of the test's own, where a media
// player misbehaves: a phone that follows what plays gets a bounded rate of
// news, the application's memory stays bounded, and the last word of the
// player still reaches the phone once it is heard again.

namespace quillfern::abuse {
namespace {

using namespace std::chrono_literals;

// The phone's news of what plays comes at most once a quarter second.
constexpr double mostRepliesPerSecond = 4;
constexpr auto floodLength = 5s;

class MediaPlayerAbuse : public quillfern::testing::PrivateBusTest {
protected:
    static void TearDownTestSuite()
    {
        if (!s_figures.isEmpty()) {
            publish(QStringLiteral("Abuse suite against a media player on the session bus"), s_figures);
        }
    }

    static FigureTable s_figures;
};

FigureTable MediaPlayerAbuse::s_figures;

// The title of the last now-playing reply among the phone's latest
// messages.
QString lastTitleTold(const HandmadeClient &phone)
{
    QString title;
    for (const QByteArray &message : phone.latestTextMessages()) {
        const QJsonObject reply = QJsonDocument::fromJson(message).object();
        if (reply.value("action") == "nowPlaying") {
            title = reply.value("current").toObject().value("title").toString().trimmed();
        }
    }
    return title;
}

TEST_F(MediaPlayerAbuse, APlayerFloodingChangesGetsThePhoneABoundedRateAndItsLastWord)
{
    if (IsSkipped() || HasFatalFailure()) {
        return;
    }
    QUILLFERN_REQUIRE_FACILITY(e2e::desktopToolsAvailable(), "needs an X display (DISPLAY) and xdotool for the prompt");
    FloodingMediaPlayer player(*standInBus);
    ASSERT_TRUE(player.start());
    e2e::RunningApp app;
    app.setEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    ASSERT_TRUE(app.start()) << app.output().toStdString();
    const std::unique_ptr<HandmadeClient> phone = approvedClient(app, "Sofa phone");
    ASSERT_TRUE(phone);

    int nowPlaying = 0;
    int read = 0;
    const auto countNowPlaying = [&] {
        // Each message is counted once, however often the tail is looked at.
        const int received = phone->textMessagesReceived();
        const QList<QByteArray> &tail = phone->latestTextMessages();
        const int unseen = std::min<int>(received - read, static_cast<int>(tail.size()));
        for (qsizetype i = tail.size() - unseen; i < tail.size(); ++i) {
            nowPlaying += QJsonDocument::fromJson(tail[i]).object().value("action") == "nowPlaying" ? 1 : 0;
        }
        read = received;
    };
    phone->sendText(R"({"type":"requestNowPlaying"})");
    ASSERT_TRUE(waitUntil(
        [&] {
            countNowPlaying();
            return nowPlaying > 0;
        },
        10s));

    const auto memoryBefore = memoryOf(app.processId());
    ASSERT_TRUE(memoryBefore.has_value());
    const double cpuBefore = cpuSecondsOf(app.processId()).value_or(0);
    const int repliesBefore = nowPlaying;
    QElapsedTimer clock;
    clock.start();
    player.startFlood();
    waitUntil(
        [&] {
            countNowPlaying();
            return false;
        },
        floodLength);
    player.stopFlood();
    const double floodSeconds = static_cast<double>(clock.elapsed()) / 1000;
    const int repliesInFlood = nowPlaying - repliesBefore;

    // Once the player is quiet the phone hears of its last track, however
    // many came before it.
    const QString expected = player.lastTitle();
    QString lastTitle;
    const bool heardLast = waitUntil(
        [&] {
            countNowPlaying();
            lastTitle = lastTitleTold(*phone);
            return lastTitle == expected;
        },
        15s);
    const double cpuSeconds = cpuSecondsOf(app.processId()).value_or(cpuBefore) - cpuBefore;
    const auto memoryAfter = memoryOf(app.processId());
    ASSERT_TRUE(memoryAfter.has_value());

    EXPECT_GT(player.signalsSent(), 1000) << "the flood never got going";
    EXPECT_LE(repliesInFlood, mostRepliesPerSecond * floodSeconds + 2);
    EXPECT_GT(repliesInFlood, 0) << "the phone heard nothing while the player changed its track";
    EXPECT_TRUE(heardLast) << "last told " << lastTitle.toStdString() << ", played " << expected.toStdString();
    // Told its metadata went stale again and again, the desktop asks the
    // player one question of a kind at a time, and not at all while it does
    // not hear it.
    EXPECT_LT(player.questionsAsked(), 100);
    if (memoryIsTheApplications) {
        EXPECT_LT(memoryAfter->residentKiB - memoryBefore->residentKiB, allowedGrowthKiB)
            << "grew from " << mib(memoryBefore->residentKiB).toStdString() << " to "
            << mib(memoryAfter->residentKiB).toStdString();
    }
    EXPECT_FALSE(phone->isClosed());
    EXPECT_TRUE(app.isRunning()) << app.latestOutput().toStdString();

    s_figures.add(QStringLiteral("a media player flooding changes"), QStringLiteral("-"),
                  QStringLiteral("%1 signals in %2 s; the phone got %3 now-playing replies (%4 a second), the last "
                                 "track %5; the player was asked %6 questions; %7 s of the application's processor "
                                 "time; memory %8 -> %9")
                      .arg(player.signalsSent())
                      .arg(floodSeconds, 0, 'f', 1)
                      .arg(repliesInFlood)
                      .arg(repliesInFlood / floodSeconds, 0, 'f', 1)
                      .arg(heardLast ? QStringLiteral("told") : QStringLiteral("never told"))
                      .arg(player.questionsAsked())
                      .arg(cpuSeconds, 0, 'f', 1)
                      .arg(mib(memoryBefore->residentKiB), mib(memoryAfter->residentKiB)));
}

} // namespace
} // namespace quillfern::abuse
