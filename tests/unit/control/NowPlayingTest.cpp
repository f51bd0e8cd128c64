#include "ControlDoubles.h"
#include "WaitUntil.h"

#include "control/CommandDispatcher.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace quillfern::control {
namespace {

using namespace std::chrono_literals;
using protocol::InputEvent;
using protocol::InputType;
using protocol::PlaybackStatus;
using quillfern::testing::waitUntil;
using testing::playingPlayer;
using testing::ScriptedMediaPlayers;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr PhoneId phone = 3;
constexpr PhoneId otherPhone = 4;
const QString mpv = QStringLiteral("org.mpris.MediaPlayer2.mpv");
const QString vlc = QStringLiteral("org.mpris.MediaPlayer2.vlc");
const QString rhythmbox = QStringLiteral("org.mpris.MediaPlayer2.rhythmbox");
// Short enough for a test to wait out, with the clock moved by hand.
constexpr NowPlayingFeed::Timing quickTiming{20ms, 1s};

class NowPlayingTest : public ::testing::Test, protected testing::RecordingServices {
protected:
    NowPlayingTest()
        : dispatcher(std::make_unique<CommandDispatcher>(commandServices(), responses,
                                                         ShortcutProfile::linuxDesktop(QStringLiteral("GNOME")),
                                                         CopyPasteCommands::Timing{}, quickTiming))
    {
    }

    void send(InputType type, PhoneId from = phone, const std::optional<QString> &player = std::nullopt)
    {
        InputEvent e;
        e.type = type;
        e.player = player;
        dispatcher->handleEvent(e, from);
    }

    void sendTo(InputType type, const QString &player, PhoneId from = phone) { send(type, from, player); }

    std::vector<QJsonObject> replies(PhoneId to, const QString &action = QStringLiteral("nowPlaying")) const
    {
        std::vector<QJsonObject> found;
        for (const auto &[recipient, message] : responses.sentToPhone) {
            const QJsonObject reply = QJsonDocument::fromJson(message).object();
            if (recipient == to && reply.value(QStringLiteral("action")).toString() == action)
                found.push_back(reply);
        }
        return found;
    }

    QJsonObject latest(PhoneId to = phone) const
    {
        const auto all = replies(to);
        return all.empty() ? QJsonObject() : all.back();
    }

    QString currentPlayer(PhoneId to = phone) const
    {
        return latest(to).value(QStringLiteral("current")).toObject().value(QStringLiteral("player")).toString();
    }

    MediaPlayerState player(const QString &name, PlaybackStatus status)
    {
        MediaPlayerState state = playingPlayer(name, QStringLiteral("Quiet Fern"), clock.now());
        state.status = status;
        return state;
    }

    std::unique_ptr<CommandDispatcher> dispatcher;
};

TEST_F(NowPlayingTest, PhoneThatDoesNotAskGetsNothing)
{
    players.show({player(mpv, PlaybackStatus::playing)});
    send(InputType::requestNowPlaying, phone);
    players.show({player(mpv, PlaybackStatus::paused)});

    EXPECT_THAT(replies(otherPhone), IsEmpty());
    EXPECT_THAT(responses.sent, IsEmpty());
}

TEST_F(NowPlayingTest, AskingGivesTheStateAtOnce)
{
    MediaPlayerState state = player(mpv, PlaybackStatus::playing);
    state.position = 10;
    state.shuffle = false;
    state.loop = QStringLiteral("Track");
    players.show({state});
    clock.advance(2s);

    send(InputType::requestNowPlaying);

    ASSERT_EQ(replies(phone).size(), 1u);
    const QJsonObject reply = latest();
    EXPECT_EQ(reply.value(QStringLiteral("players")).toArray(),
              QJsonArray({QJsonObject{{QStringLiteral("player"), mpv}, {QStringLiteral("identity"), "mpv"}}}));
    const QJsonObject current = reply.value(QStringLiteral("current")).toObject();
    EXPECT_EQ(current.value(QStringLiteral("title")).toString(), QStringLiteral("Quiet Fern"));
    EXPECT_EQ(current.value(QStringLiteral("artist")).toString(), QStringLiteral("The Testers"));
    EXPECT_EQ(current.value(QStringLiteral("status")).toString(), QStringLiteral("playing"));
    // Read two seconds ago at 10 s: the phone is told where it is now.
    EXPECT_DOUBLE_EQ(current.value(QStringLiteral("position")).toDouble(), 12.0);
    EXPECT_DOUBLE_EQ(current.value(QStringLiteral("rate")).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(current.value(QStringLiteral("length")).toDouble(), 180.0);
    EXPECT_DOUBLE_EQ(current.value(QStringLiteral("volume")).toDouble(), 0.8);
    EXPECT_EQ(current.value(QStringLiteral("loop")).toString(), QStringLiteral("Track"));
    EXPECT_FALSE(current.value(QStringLiteral("shuffle")).toBool(true));
    EXPECT_EQ(current.value(QStringLiteral("artwork")).toString(), artworkName(mpv, state.track.artUrl));
    EXPECT_FALSE(current.value(QStringLiteral("artwork")).toString().contains(QStringLiteral("cover")));
}

TEST_F(NowPlayingTest, FloodOfChangesReachesThePhoneAtTheBoundedRateAndEndsOnTheLatest)
{
    players.show({player(mpv, PlaybackStatus::playing)});
    send(InputType::requestNowPlaying);
    for (int change = 0; change < 10000; ++change) {
        MediaPlayerState state = player(mpv, change % 2 ? PlaybackStatus::playing : PlaybackStatus::paused);
        state.track.title = QStringLiteral("Title %1").arg(change);
        players.show({state});
    }

    // Nothing more within the interval, however many changes came.
    EXPECT_EQ(replies(phone).size(), 1u);
    clock.advance(quickTiming.interval);
    ASSERT_TRUE(waitUntil([&] { return replies(phone).size() == 2; }));
    EXPECT_EQ(latest().value(QStringLiteral("current")).toObject().value(QStringLiteral("title")).toString(),
              QStringLiteral("Title 9999"));
    clock.advance(10 * quickTiming.interval);
    quillfern::testing::waitUntil([] { return false; }, 10 * quickTiming.interval);
    EXPECT_EQ(replies(phone).size(), 2u);
}

TEST_F(NowPlayingTest, PositionMovingOnAsThePhoneCountsSendsNothing)
{
    players.show({player(mpv, PlaybackStatus::playing)});
    send(InputType::requestNowPlaying);

    // The player's position read back a minute on, where the phone has it.
    clock.advance(60s);
    MediaPlayerState state = player(mpv, PlaybackStatus::playing);
    state.position = 60.2;
    players.show({state});
    EXPECT_EQ(replies(phone).size(), 1u);

    // A seek is news.
    state.position = 100;
    players.show({state});
    ASSERT_EQ(replies(phone).size(), 2u);
    EXPECT_DOUBLE_EQ(latest().value(QStringLiteral("current")).toObject().value(QStringLiteral("position")).toDouble(),
                     100.0);
}

TEST_F(NowPlayingTest, CurrentPlayerFollowsPlayingThenLastPlayedThenTheUsersChoice)
{
    struct Step {
        const char *what;
        std::vector<std::pair<QString, PlaybackStatus>> players;
        std::optional<QString> choose;
        QString current;
    };
    const Step steps[] = {
        {"nothing ever played: the first listed",
         {{mpv, PlaybackStatus::stopped}, {vlc, PlaybackStatus::paused}},
         {},
         mpv},
        {"the user's choice", {{mpv, PlaybackStatus::stopped}, {vlc, PlaybackStatus::paused}}, vlc, vlc},
        {"one starts playing", {{mpv, PlaybackStatus::playing}, {vlc, PlaybackStatus::paused}}, {}, mpv},
        {"the other starts too: the later", {{mpv, PlaybackStatus::playing}, {vlc, PlaybackStatus::playing}}, {}, vlc},
        {"the later pauses: the one playing", {{mpv, PlaybackStatus::playing}, {vlc, PlaybackStatus::paused}}, {}, mpv},
        {"chosen while another plays", {{mpv, PlaybackStatus::playing}, {vlc, PlaybackStatus::paused}}, vlc, vlc},
        {"both paused: the choice stands", {{mpv, PlaybackStatus::paused}, {vlc, PlaybackStatus::paused}}, {}, vlc},
        {"one starts after the choice", {{mpv, PlaybackStatus::playing}, {vlc, PlaybackStatus::paused}}, {}, mpv},
        {"it stops: the last that played", {{mpv, PlaybackStatus::stopped}, {vlc, PlaybackStatus::paused}}, {}, mpv},
        {"it plays again", {{mpv, PlaybackStatus::playing}, {vlc, PlaybackStatus::paused}}, {}, mpv},
        {"the other starts again: the later",
         {{mpv, PlaybackStatus::playing}, {vlc, PlaybackStatus::playing}},
         {},
         vlc},
        {"it pauses again: the one playing", {{mpv, PlaybackStatus::playing}, {vlc, PlaybackStatus::paused}}, {}, mpv},
        {"a third is chosen",
         {{mpv, PlaybackStatus::playing}, {vlc, PlaybackStatus::paused}, {rhythmbox, PlaybackStatus::paused}},
         rhythmbox,
         rhythmbox},
        {"the chosen one leaves: the one playing, not the one started last",
         {{mpv, PlaybackStatus::playing}, {vlc, PlaybackStatus::paused}},
         {},
         mpv},
    };
    send(InputType::requestNowPlaying);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        std::vector<MediaPlayerState> states;
        for (const auto &[name, status] : step.players)
            states.push_back(player(name, status));
        players.show(states);
        if (step.choose)
            sendTo(InputType::choosePlayer, *step.choose);
        clock.advance(quickTiming.interval);
        EXPECT_TRUE(waitUntil([&] { return currentPlayer() == step.current; }, 2s)) << currentPlayer().toStdString();
    }
}

TEST_F(NowPlayingTest, CommandsGoToTheNamedPlayerOnly)
{
    MediaPlayerState cannotSkip = player(vlc, PlaybackStatus::paused);
    cannotSkip.can.next = false;
    players.show({player(mpv, PlaybackStatus::playing), cannotSkip});

    sendTo(InputType::playerPause, mpv);
    sendTo(InputType::playerPlay, vlc);
    sendTo(InputType::playerPlayPause, vlc);
    sendTo(InputType::playerNext, vlc);
    sendTo(InputType::playerPrevious, mpv);
    InputEvent seek;
    seek.type = InputType::playerSeek;
    seek.player = mpv;
    for (const double position : {42.5, -5.0, 1e9}) {
        seek.position = position;
        dispatcher->handleEvent(seek, phone);
    }
    InputEvent volume;
    volume.type = InputType::playerSetVolume;
    volume.player = vlc;
    volume.level = 1.5f;
    dispatcher->handleEvent(volume, phone);
    // Without a player or a finite position, an event names nothing.
    send(InputType::playerPause);
    seek.position = std::numeric_limits<double>::infinity();
    dispatcher->handleEvent(seek, phone);

    using Call = ScriptedMediaPlayers::Call;
    EXPECT_THAT(players.calls,
                ElementsAre(Call{mpv, "pause"}, Call{vlc, "play"}, Call{vlc, "playPause"}, Call{mpv, "previous"},
                            Call{mpv, "seek 42.5"}, Call{mpv, "seek 0"}, Call{mpv, "seek 180"}, Call{vlc, "volume 1"}));
}

TEST_F(NowPlayingTest, GonePlayerIsReportedAndItsCommandsDoNothing)
{
    players.show({player(mpv, PlaybackStatus::playing), player(vlc, PlaybackStatus::paused)});
    send(InputType::requestNowPlaying);

    players.leave(mpv);
    clock.advance(quickTiming.interval);
    ASSERT_TRUE(waitUntil([&] { return replies(phone).size() == 2; }));
    EXPECT_EQ(latest().value(QStringLiteral("gone")).toArray(), QJsonArray({mpv}));
    EXPECT_EQ(currentPlayer(), vlc);

    for (const InputType type : {InputType::playerPlay, InputType::choosePlayer, InputType::requestArtwork})
        sendTo(type, mpv);

    EXPECT_THAT(players.calls, IsEmpty());
    ASSERT_EQ(replies(phone, QStringLiteral("playerGone")).size(), 3u);
    EXPECT_EQ(replies(phone, QStringLiteral("playerGone")).front().value(QStringLiteral("player")).toString(), mpv);
    // Told once: the next reply lists no player as gone again.
    players.show({player(vlc, PlaybackStatus::playing)});
    clock.advance(quickTiming.interval);
    ASSERT_TRUE(waitUntil([&] { return replies(phone).size() == 3; }));
    EXPECT_FALSE(latest().contains(QStringLiteral("gone")));
}

TEST_F(NowPlayingTest, ArtworkGoesOnlyToAFollowingPhoneAndOnlyForTheCurrentPlayer)
{
    players.show({player(mpv, PlaybackStatus::playing), player(vlc, PlaybackStatus::paused)});

    sendTo(InputType::requestArtwork, mpv);
    EXPECT_EQ(players.artworkReads, 0) << "the phone does not follow";

    send(InputType::requestNowPlaying);
    sendTo(InputType::requestArtwork, vlc);
    EXPECT_EQ(players.artworkReads, 0) << "not the current player's";

    sendTo(InputType::requestArtwork, mpv);
    ASSERT_EQ(replies(phone, QStringLiteral("artwork")).size(), 1u);
    const QJsonObject art = replies(phone, QStringLiteral("artwork")).front();
    EXPECT_EQ(art.value(QStringLiteral("artwork")),
              latest().value(QStringLiteral("current")).toObject().value(QStringLiteral("artwork")));
    EXPECT_EQ(art.value(QStringLiteral("image")).toString(),
              QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(players.art->toBase64()));

    // Asked again at once, the same artwork is not read or sent again.
    sendTo(InputType::requestArtwork, mpv);
    EXPECT_EQ(players.artworkReads, 1);
    clock.advance(quickTiming.artworkInterval);
    sendTo(InputType::requestArtwork, mpv);
    EXPECT_EQ(replies(phone, QStringLiteral("artwork")).size(), 2u);
    EXPECT_THAT(replies(otherPhone, QStringLiteral("artwork")), IsEmpty());
}

TEST_F(NowPlayingTest, PhoneWhoseLinkEndedIsSentNothingMore)
{
    players.show({player(mpv, PlaybackStatus::playing)});
    send(InputType::requestNowPlaying);
    send(InputType::requestNowPlaying, otherPhone);

    dispatcher->forgetPhone(phone);
    players.show({player(mpv, PlaybackStatus::paused)});
    clock.advance(quickTiming.interval);

    ASSERT_TRUE(waitUntil([&] { return replies(otherPhone).size() == 2; }));
    EXPECT_EQ(replies(phone).size(), 1u);
}

} // namespace
} // namespace quillfern::control
