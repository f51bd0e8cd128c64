#include "ControlDoubles.h"
#include "PrivateBus.h"
#include "RealPlayer.h"
#include "RequireFacility.h"
#include "WaitUntil.h"

#include "control/CommandDispatcher.h"
#include "platform/linux/mpris/MprisPlayers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <memory>
#include <optional>

namespace quillfern::platform::mpris {
namespace {

using namespace std::chrono_literals;
using control::testing::RecordingServices;
using protocol::InputEvent;
using protocol::InputType;
using quillfern::testing::waitUntil;

constexpr control::PhoneId phone = 7;
const QString mpvName = QStringLiteral("org.mpris.MediaPlayer2.mpv");

// The desktop as a phone sees it, against mpv on a bus of the test's own:
// the real MPRIS follower behind the real dispatcher, the phone's replies
// recorded.
class MprisPlayersTest : public quillfern::testing::PrivateBusTest {
protected:
    void SetUp() override
    {
        const QString missing = quillfern::testing::realPlayerMissing();
        QUILLFERN_REQUIRE_FACILITY(missing.isEmpty(), missing.toStdString());
        PrivateBusTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        track = quillfern::testing::generateTrack(m_folder);
        ASSERT_FALSE(track.path.isEmpty()) << "ffmpeg could not make the track";
        players = std::make_unique<MprisPlayers>(*clientBus, clock);
        control::CommandServices services{d.events, d.pointer,   d.layout,       d.system, d.system,
                                          d.system, d.clipboard, d.versionCheck, *players, clock,
                                          d.power,  d.links,     d.presenter,    d.tiles};
        dispatcher = std::make_unique<control::CommandDispatcher>(
            services, d.responses, control::ShortcutProfile::linuxDesktop(QStringLiteral("GNOME")));
    }

    void TearDown() override
    {
        dispatcher.reset();
        players.reset();
        PrivateBusTest::TearDown();
    }

    std::unique_ptr<quillfern::testing::RealPlayer> startPlayer()
    {
        auto player = std::make_unique<quillfern::testing::RealPlayer>(busAddress, track);
        EXPECT_TRUE(player->started()) << player->output().toStdString();
        return player;
    }

    void send(InputType type, const QString &player = mpvName, std::optional<double> position = std::nullopt,
              std::optional<float> level = std::nullopt)
    {
        InputEvent event;
        event.type = type;
        event.player = player;
        event.position = position;
        event.level = level;
        dispatcher->handleEvent(event, phone);
    }

    // The phone's replies of one action, oldest first.
    std::vector<QJsonObject> replies(const QString &action) const
    {
        std::vector<QJsonObject> found;
        for (const auto &[to, message] : d.responses.sentToPhone) {
            const QJsonObject reply = QJsonDocument::fromJson(message).object();
            if (to == phone && reply.value(QStringLiteral("action")).toString() == action)
                found.push_back(reply);
        }
        return found;
    }

    std::optional<QJsonObject> latestNowPlaying() const
    {
        const auto all = replies(QStringLiteral("nowPlaying"));
        return all.empty() ? std::nullopt : std::optional(all.back());
    }

    QJsonObject current() const
    {
        const auto latest = latestNowPlaying();
        return latest ? latest->value(QStringLiteral("current")).toObject() : QJsonObject();
    }

    // What mpv itself says, through MPRIS.
    QVariant mpvProperty(const QString &name) const
    {
        QDBusMessage get =
            QDBusMessage::createMethodCall(mpvName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.mpris.MediaPlayer2.Player") << name;
        const QDBusReply<QDBusVariant> reply = standInBus->call(get);
        return reply.isValid() ? reply.value().variant() : QVariant();
    }

    bool titleShown() const
    {
        return current().value(QStringLiteral("title")).toString() == QLatin1String(track.title);
    }

    QTemporaryDir m_folder;
    quillfern::testing::GeneratedTrack track;
    control::SteadyClock clock;
    RecordingServices d;
    std::unique_ptr<MprisPlayers> players;
    std::unique_ptr<control::CommandDispatcher> dispatcher;
};

TEST_F(MprisPlayersTest, PhoneSeesTheTrackWithinASecondOfAsking)
{
    const auto mpv = startPlayer();
    ASSERT_TRUE(waitUntil([&] { return !players->players().empty(); }));
    // Then mpv has its title: reading it back is the player's own pace.
    ASSERT_TRUE(waitUntil([&] { return players->players().front().track.title == QLatin1String(track.title); }));

    send(InputType::requestNowPlaying);

    EXPECT_TRUE(waitUntil([&] { return titleShown(); }, 1s)) << d.responses.sentToPhone.size();
    const QJsonObject shown = current();
    EXPECT_EQ(shown.value(QStringLiteral("player")).toString(), mpvName);
    EXPECT_EQ(shown.value(QStringLiteral("artist")).toString(), QLatin1String(track.artist));
    EXPECT_EQ(shown.value(QStringLiteral("album")).toString(), QLatin1String(track.album));
    EXPECT_EQ(shown.value(QStringLiteral("status")).toString(), QStringLiteral("playing"));
    EXPECT_NEAR(shown.value(QStringLiteral("length")).toDouble(), track.length, 1.0);
    EXPECT_TRUE(shown.value(QStringLiteral("can")).toObject().value(QStringLiteral("seek")).toBool());
    EXPECT_TRUE(shown.contains(QStringLiteral("artwork")));
}

TEST_F(MprisPlayersTest, PauseAndPlayFromThePhoneReachMpv)
{
    const auto mpv = startPlayer();
    send(InputType::requestNowPlaying);
    ASSERT_TRUE(waitUntil([&] { return current().value(QStringLiteral("status")) == QStringLiteral("playing"); }));

    send(InputType::playerPause);

    EXPECT_TRUE(waitUntil([&] { return mpvProperty(QStringLiteral("PlaybackStatus")) == QStringLiteral("Paused"); }));
    EXPECT_TRUE(waitUntil([&] { return current().value(QStringLiteral("status")) == QStringLiteral("paused"); }));

    send(InputType::playerPlayPause);

    EXPECT_TRUE(waitUntil([&] { return mpvProperty(QStringLiteral("PlaybackStatus")) == QStringLiteral("Playing"); }));
    EXPECT_TRUE(waitUntil([&] { return current().value(QStringLiteral("status")) == QStringLiteral("playing"); }));
}

TEST_F(MprisPlayersTest, SeekLandsWithinASecondOfTheAskedPosition)
{
    const auto mpv = startPlayer();
    ASSERT_TRUE(waitUntil([&] { return !players->players().empty() && players->players().front().can.seek; }));
    send(InputType::requestNowPlaying);
    ASSERT_TRUE(waitUntil([&] { return titleShown(); }));

    send(InputType::playerSeek, mpvName, 20.0);

    const auto position = [&] { return mpvProperty(QStringLiteral("Position")).toLongLong() / 1e6; };
    EXPECT_TRUE(waitUntil([&] { return std::abs(position() - 20.0) < 1.0; }, 5s)) << position();
    // The phone is told where the track now is, without asking again.
    EXPECT_TRUE(waitUntil([&] {
        return std::abs(current().value(QStringLiteral("position")).toDouble() - 20.0) < 1.0;
    })) << current().value(QStringLiteral("position")).toDouble();
}

TEST_F(MprisPlayersTest, PhoneGetsTheCoverScaledToWhatPhonesAreSent)
{
    const auto mpv = startPlayer();
    send(InputType::requestNowPlaying);
    ASSERT_TRUE(waitUntil([&] { return current().contains(QStringLiteral("artwork")); }));

    send(InputType::requestArtwork);

    const auto artwork = replies(QStringLiteral("artwork"));
    ASSERT_EQ(artwork.size(), 1u);
    EXPECT_EQ(artwork.front().value(QStringLiteral("artwork")), current().value(QStringLiteral("artwork")));
    const QString image = artwork.front().value(QStringLiteral("image")).toString();
    const QString prefix = QStringLiteral("data:image/jpeg;base64,");
    ASSERT_TRUE(image.startsWith(prefix));
    const QByteArray jpeg = QByteArray::fromBase64(image.mid(prefix.size()).toLatin1());
    EXPECT_LE(jpeg.size(), 256 * 1024);
    const QImage decoded = QImage::fromData(jpeg, "JPEG");
    EXPECT_EQ(decoded.size(), QSize(512, 512));
}

TEST_F(MprisPlayersTest, SecondPlayerIsListedAndCommandsGoToTheOneNamed)
{
    const auto first = startPlayer();
    ASSERT_TRUE(waitUntil([&] { return players->players().size() == 1; }));
    const auto second = startPlayer();
    ASSERT_TRUE(waitUntil([&] { return players->players().size() == 2 && players->players().back().can.pause; }));
    const QString secondName = players->players().back().player;
    EXPECT_EQ(secondName, mpvName + QStringLiteral(".instance%1").arg(second->processId()));
    send(InputType::requestNowPlaying);
    ASSERT_TRUE(waitUntil([&] {
        const auto latest = latestNowPlaying();
        return latest && latest->value(QStringLiteral("players")).toArray().size() == 2;
    }));

    send(InputType::playerPause, secondName);

    const auto status = [&](const QString &name) {
        QDBusMessage get =
            QDBusMessage::createMethodCall(name, QStringLiteral("/org/mpris/MediaPlayer2"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.mpris.MediaPlayer2.Player") << QStringLiteral("PlaybackStatus");
        const QDBusReply<QDBusVariant> reply = standInBus->call(get);
        return reply.value().variant().toString();
    };
    EXPECT_TRUE(waitUntil([&] { return status(secondName) == QStringLiteral("Paused"); }));
    EXPECT_EQ(status(mpvName), QStringLiteral("Playing"));
}

TEST_F(MprisPlayersTest, QuitPlayerIsReportedGoneAndItsCommandsDoNothing)
{
    const auto mpv = startPlayer();
    send(InputType::requestNowPlaying);
    ASSERT_TRUE(waitUntil([&] { return titleShown(); }));

    ASSERT_TRUE(mpv->quit());

    EXPECT_TRUE(waitUntil([&] {
        const auto latest = latestNowPlaying();
        return latest && latest->value(QStringLiteral("gone")).toArray().contains(mpvName)
               && latest->value(QStringLiteral("players")).toArray().isEmpty()
               && !latest->contains(QStringLiteral("current"));
    }));
    d.responses.sentToPhone.clear();

    send(InputType::playerPlay);

    ASSERT_EQ(replies(QStringLiteral("playerGone")).size(), 1u);
    EXPECT_EQ(replies(QStringLiteral("playerGone")).front().value(QStringLiteral("player")).toString(), mpvName);
}

} // namespace
} // namespace quillfern::platform::mpris
