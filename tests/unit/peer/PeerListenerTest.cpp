#include "ControlDoubles.h"
#include "EventDescription.h"

#include "peer/PeerListener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <limits>

namespace quillfern::peer {
namespace {

using protocol::InputEvent;
using protocol::InputType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RecordingLink : public PeerLink {
public:
    quint16 port() const override { return 47913; }
    void send(const QByteArray &message) override { sent.push_back(message); }

    std::vector<QByteArray> sent;
};

class RecordingAdvertiser : public ServiceAdvertiser {
public:
    void start(const QString &instanceName, quint16 port, const std::optional<QString> &hardwareAddress) override
    {
        calls.push_back(QStringLiteral("start %1 %2 %3").arg(instanceName).arg(port).arg(hardwareAddress.value_or("-")));
    }
    void stop() override { calls.push_back(QStringLiteral("stop")); }

    std::vector<QString> calls;
};

InputEvent event(InputType type)
{
    InputEvent e;
    e.type = type;
    return e;
}

const PeerId firstPhone{1, QStringLiteral("Ada's phone"), QStringLiteral("192.0.2.10")};
const PeerId secondPhone{2, QStringLiteral("Ada's phone"), QStringLiteral("192.0.2.11")};

class PeerListenerTest : public ::testing::Test, protected control::testing::RecordingServices {
protected:
    PeerListenerTest()
        : listener({QStringLiteral("studio"), QStringLiteral("0a:1b:2c:3d:4e:ff")}, session, advertiser,
                   commandServices(),
                   control::ShortcutProfile::original())
    {
    }

    std::vector<std::string> posted() const { return control::testing::describe(events.posted); }

    RecordingLink session;
    RecordingAdvertiser advertiser;
    PeerListener listener;
};

TEST_F(PeerListenerTest, AdvertisesItsNameAndAddressOnTheSessionsPort)
{
    EXPECT_EQ(listener.macName(), QStringLiteral("studio"));
    EXPECT_THAT(advertiser.calls, ElementsAre(QStringLiteral("start studio 47913 0a:1b:2c:3d:4e:ff")));
    EXPECT_FALSE(listener.connectedPeer());
    EXPECT_FALSE(listener.advertiserError());
}

TEST_F(PeerListenerTest, ConnectedPublishesThePeer)
{
    QSignalSpy changed(&listener, &PeerListener::connectedPeerChanged);

    emit session.sessionStateChanged(firstPhone, SessionState::connected);

    EXPECT_EQ(listener.connectedPeer(), firstPhone);
    EXPECT_EQ(listener.property("connectedPeer").value<PeerId>().displayName, QStringLiteral("Ada's phone"));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PeerListenerTest, DroppedLinkReleasesTheSwitcherAndAdvertisesAgain)
{
    emit session.sessionStateChanged(firstPhone, SessionState::connected);
    emit session.eventReceived(event(InputType::cmdTab));
    events.posted.clear();
    advertiser.calls.clear();

    emit session.sessionStateChanged(firstPhone, SessionState::notConnected);

    EXPECT_THAT(posted(), ElementsAre("key 55 up"));
    EXPECT_FALSE(listener.gestureState().isCmdHeld);
    EXPECT_THAT(advertiser.calls, ElementsAre(QStringLiteral("stop"), QStringLiteral("start studio 47913 0a:1b:2c:3d:4e:ff")));
    EXPECT_FALSE(listener.connectedPeer());
    EXPECT_TRUE(listener.property("connectedPeer").isNull());
}

TEST_F(PeerListenerTest, ASecondPhoneConnectingClearsThePeerAndTheGesture)
{
    emit session.sessionStateChanged(firstPhone, SessionState::connected);
    emit session.eventReceived(event(InputType::dragStart));
    InputEvent move = event(InputType::move);
    move.dx = 4;
    emit session.eventReceived(move);
    advertiser.calls.clear();

    emit session.sessionStateChanged(secondPhone, SessionState::connecting);

    EXPECT_FALSE(listener.connectedPeer());
    EXPECT_FALSE(listener.gestureState().isDragging);
    EXPECT_FALSE(listener.gestureState().trackedCursorPos);
    EXPECT_THAT(advertiser.calls, IsEmpty());
}

TEST_F(PeerListenerTest, EventsReachTheDispatcherInOrder)
{
    InputEvent text = event(InputType::keystroke);
    text.text = QStringLiteral("hi");

    emit session.eventReceived(event(InputType::click));
    emit session.eventReceived(text);

    EXPECT_THAT(posted(), ElementsAre("key 55 up", "mouse 1 at 500,400 button 0", "mouse 2 at 500,400 button 0", "text hi"));
}

TEST_F(PeerListenerTest, RepliesAreEncodedAndSentToTheSession)
{
    emit session.eventReceived(event(InputType::requestMediaState));
    listener.sendResponse({QStringLiteral("copy"), false, std::nullopt, std::nullopt, std::nullopt});
    listener.sendResponse({QStringLiteral("mediaState"), true, std::numeric_limits<float>::infinity(), 0.5f, std::nullopt});

    EXPECT_THAT(session.sent, ElementsAre(QByteArray(R"({"action":"mediaState","success":true,"volumeLevel":0.25,"brightnessLevel":0.75})"),
                                          QByteArray(R"({"action":"copy","success":false})")));
}

TEST_F(PeerListenerTest, AdvertisingFailureIsPublishedAndKept)
{
    QSignalSpy changed(&listener, &PeerListener::advertiserErrorChanged);

    emit advertiser.failed(QStringLiteral("The network discovery service (avahi-daemon) is not running"));
    emit session.sessionStateChanged(firstPhone, SessionState::notConnected);

    EXPECT_EQ(listener.advertiserError(), QStringLiteral("The network discovery service (avahi-daemon) is not running"));
    EXPECT_EQ(listener.property("advertiserError").toString(), *listener.advertiserError());
    EXPECT_EQ(changed.count(), 1);
}

} // namespace
} // namespace quillfern::peer
