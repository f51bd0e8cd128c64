#include "ManualClock.h"
#include "PrivateBus.h"
#include "WaitUntil.h"

#include "platform/linux/mpris/MprisPlayers.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// The MPRIS follower against a player on a bus of the test's own that tells
// far more changes than any player needs: it is not heard for a while, on
// whichever interface it tells them, and then read afresh.

namespace quillfern::platform::mpris {
namespace {

using namespace std::chrono_literals;
using quillfern::testing::waitUntil;

const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// Far more than any player tells in a second, all told at one instant of
// the follower's clock.
constexpr int flood = 1000;

// Answers what its properties are, with the title it has now, and where it
// is; counts how often it was asked for all of them.
class StandInPlayer final : public QDBusVirtualObject {
public:
    explicit StandInPlayer(QDBusConnection bus)
        : m_bus(std::move(bus))
    {
    }

    ~StandInPlayer() override
    {
        m_bus.unregisterObject(objectPath);
        m_bus.unregisterService(name());
    }

    static QString name() { return QStringLiteral("org.mpris.MediaPlayer2.standin"); }

    bool start() { return m_bus.registerVirtualObject(objectPath, this) && m_bus.registerService(name()); }

    bool releaseName() { return m_bus.unregisterService(name()); }

    bool takeNameBack() { return m_bus.registerService(name()); }

    QString introspect(const QString &) const override { return {}; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() == QLatin1String("Get")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(qlonglong(0)))));
            return true;
        }
        if (message.member() != QLatin1String("GetAll"))
            return false;
        ++readsOfAll;
        const QVariantMap properties = message.arguments().value(0).toString() == playerInterface
                                           ? QVariantMap{{QStringLiteral("Metadata"), metadata(title)}}
                                           : QVariantMap{{QStringLiteral("Identity"), QStringLiteral("Stand-in")}};
        connection.send(message.createReply(QVariant::fromValue(properties)));
        return true;
    }

    void tell(const QString &interface, const QVariantMap &changed)
    {
        QDBusMessage signal = QDBusMessage::createSignal(objectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << interface << changed << QStringList();
        m_bus.send(signal);
    }

    static QVariantMap metadata(const QString &title) { return {{QStringLiteral("xesam:title"), title}}; }

    QString title = QStringLiteral("Before");
    int readsOfAll = 0;

private:
    QDBusConnection m_bus;
};

class MprisFloodTest : public quillfern::testing::PrivateBusTest {
protected:
    void TearDown() override
    {
        players.reset();
        PrivateBusTest::TearDown();
    }

    QString titleShown() const
    {
        const auto shown = players->players();
        return shown.empty() ? QString() : shown.front().track.title;
    }

    control::testing::ManualClock clock;
    std::unique_ptr<MprisPlayers> players;
};

TEST_F(MprisFloodTest, APlayerFloodingChangesOnAnyInterfaceIsNotHeardForAWhileThenReadAfresh)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    StandInPlayer player(*standInBus);
    ASSERT_TRUE(player.start());
    players = std::make_unique<MprisPlayers>(*clientBus, clock);
    ASSERT_TRUE(waitUntil([&] { return titleShown() == QLatin1String("Before"); }));
    const int readsBefore = player.readsOfAll;

    // A track list is not shown to phones, but its changes cost the desktop
    // all the same.
    for (int change = 0; change < flood; ++change) {
        player.tell(QStringLiteral("org.mpris.MediaPlayer2.TrackList"), {{QStringLiteral("CanEditTracks"), false}});
    }
    player.tell(playerInterface, {{QStringLiteral("Metadata"), StandInPlayer::metadata(QStringLiteral("Told"))}});
    player.title = QStringLiteral("Read afresh");

    EXPECT_TRUE(waitUntil([&] { return player.readsOfAll > readsBefore; }, 10s)) << "never read afresh";
    EXPECT_TRUE(waitUntil([&] { return titleShown() == QLatin1String("Read afresh"); })) << titleShown().toStdString();
}

TEST_F(MprisFloodTest, APlayerThatDropsAndTakesBackItsNameIsStillNotHeardUntilItsTimeIsUp)
{
    if (IsSkipped() || HasFatalFailure())
        return;
    StandInPlayer player(*standInBus);
    ASSERT_TRUE(player.start());
    players = std::make_unique<MprisPlayers>(*clientBus, clock);
    ASSERT_TRUE(waitUntil([&] { return titleShown() == QLatin1String("Before"); }));
    QStringList titlesShown;
    QObject::connect(players.get(), &control::MediaPlayers::changed, players.get(), [&] {
        if (titlesShown.isEmpty() || titlesShown.last() != titleShown())
            titlesShown << titleShown();
    });

    for (int change = 0; change < flood; ++change)
        player.tell(playerInterface, {{QStringLiteral("Volume"), 0.5}});
    ASSERT_TRUE(player.releaseName());
    ASSERT_TRUE(waitUntil([&] { return players->players().empty(); }));
    player.title = QStringLiteral("Taken back");
    ASSERT_TRUE(player.takeNameBack());
    ASSERT_TRUE(waitUntil([&] { return titleShown() == QLatin1String("Taken back"); }));

    // Told well within what a player may tell in a second, but by one whose
    // time of not being heard is not up; leaving once more shows it was.
    player.tell(playerInterface, {{QStringLiteral("Metadata"), StandInPlayer::metadata(QStringLiteral("Told"))}});
    ASSERT_TRUE(player.releaseName());
    ASSERT_TRUE(waitUntil([&] { return players->players().empty(); }));
    EXPECT_FALSE(titlesShown.contains(QLatin1String("Told"))) << titlesShown.join(u',').toStdString();

    // Once its time is up it is heard again, under the name it took back.
    player.title = QStringLiteral("Taken back again");
    ASSERT_TRUE(player.takeNameBack());
    ASSERT_TRUE(waitUntil([&] { return titleShown() == QLatin1String("Taken back again"); }));
    const int readsWhileNotHeard = player.readsOfAll;
    ASSERT_TRUE(waitUntil([&] { return player.readsOfAll > readsWhileNotHeard; }, 10s)) << "never read afresh";
    player.tell(playerInterface, {{QStringLiteral("Metadata"), StandInPlayer::metadata(QStringLiteral("Heard"))}});
    EXPECT_TRUE(waitUntil([&] { return titleShown() == QLatin1String("Heard"); })) << titleShown().toStdString();
}

} // namespace
} // namespace quillfern::platform::mpris
