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
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class RecordingLink : public PeerLink {
public:
    quint16 port() const override { return 47913; }
    void send(const QByteArray &message) override { sent.push_back(message); }
    void sendTo(quint64 peerId, const QByteArray &message) override { sentTo.emplace_back(peerId, message); }
    void closeLink(quint64 peerId, LinkCloseReason reason) override { closed.emplace_back(peerId, reason); }

    std::vector<QByteArray> sent;
    std::vector<std::pair<quint64, QByteArray>> sentTo;
    std::vector<std::pair<quint64, LinkCloseReason>> closed;
};

// Turns each call into one line of text, so a single list shows both the arguments and the order
// of stops and starts. A missing hardware address appears as "-".
class RecordingAdvertiser : public ServiceAdvertiser {
public:
    void start(const QString &instanceName, quint16 port, const std::optional<QString> &hardwareAddress) override
    {
        calls.push_back(
            QStringLiteral("start %1 %2 %3").arg(instanceName).arg(port).arg(hardwareAddress.value_or("-")));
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

// The first two phones share a display name on purpose: code that told phones apart by name
// instead of id would mix them up.
const PeerId firstPhone{1, QStringLiteral("Ada's phone"), QStringLiteral("192.0.2.10")};
const PeerId secondPhone{2, QStringLiteral("Ada's phone"), QStringLiteral("192.0.2.11")};
const PeerId thirdPhone{3, QStringLiteral("Bo's tablet"), QStringLiteral("192.0.2.12")};
const QDateTime startOfTest(QDate(2026, 5, 4), QTime(9, 30));

// RecordingServices is a base class, so it is ready before the members and outlives them. The
// listener needs that, as it is built from commandServices() and can still post events while it is
// destroyed.
class PeerListenerTest : public ::testing::Test, protected control::testing::RecordingServices {
protected:
    // The last argument is the listener's clock. It reads now at each call, so a test can move
    // time on by assigning to that member.
    PeerListenerTest()
        : listener({QStringLiteral("studio"), QStringLiteral("0a:1b:2c:3d:4e:ff")}, session, advertiser,
                   commandServices(), control::ShortcutProfile::original(), [this] { return now; })
    {
    }

    std::vector<std::string> posted() const { return control::testing::describe(events.posted); }

    // Keeps the listener's own order, so the expectations check the order of arrival as well as
    // which phones are present.
    std::vector<quint64> connectedIds() const
    {
        std::vector<quint64> ids;
        for (const auto &phone : listener.connectedPhones())
            ids.push_back(phone.peer.id);
        return ids;
    }

    QDateTime now = startOfTest;
    RecordingLink session;
    RecordingAdvertiser advertiser;
    // Declared last because its constructor already uses the session's port and starts the
    // advertiser; it is also destroyed first, while both still exist.
    PeerListener listener;
};

TEST_F(PeerListenerTest, AdvertisesItsNameAndAddressOnTheSessionsPort)
{
    EXPECT_EQ(listener.macName(), QStringLiteral("studio"));
    // Nothing has been emitted yet, so this start call comes from the constructor.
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
    emit session.eventReceived(event(InputType::cmdTab), firstPhone.id);
    events.posted.clear();
    advertiser.calls.clear();

    emit session.sessionStateChanged(firstPhone, SessionState::notConnected);

    // What the phone left waiting goes before anything is released, so that
    // the releases are not queued behind it.
    EXPECT_THAT(events.releasedAllAt, ElementsAre(0u));
    EXPECT_THAT(events.endedPhones, ElementsAre(firstPhone.id));
    EXPECT_THAT(posted(), ElementsAre("key 55 up"));
    EXPECT_FALSE(listener.gestureState().isCmdHeld);
    EXPECT_THAT(advertiser.calls,
                ElementsAre(QStringLiteral("stop"), QStringLiteral("start studio 47913 0a:1b:2c:3d:4e:ff")));
    EXPECT_FALSE(listener.connectedPeer());
    EXPECT_TRUE(listener.property("connectedPeer").isNull());
}

TEST_F(PeerListenerTest, ASecondPhoneConnectingResetsTheGestureButKeepsThePeer)
{
    emit session.sessionStateChanged(firstPhone, SessionState::connected);
    emit session.eventReceived(event(InputType::dragStart), firstPhone.id);
    InputEvent move = event(InputType::move);
    move.dx = 4;
    emit session.eventReceived(move, firstPhone.id);
    advertiser.calls.clear();

    // The second phone is merely connecting, yet that already ends the drag. The published peer
    // does not change, because the newcomer has not been admitted.
    emit session.sessionStateChanged(secondPhone, SessionState::connecting);

    EXPECT_EQ(listener.connectedPeer(), firstPhone);
    EXPECT_FALSE(listener.gestureState().isDragging);
    EXPECT_FALSE(listener.gestureState().trackedCursorPos);
    EXPECT_THAT(advertiser.calls, IsEmpty());
}

// The tray is the user's one sign that someone controls this computer: it
// must show a phone for as long as any phone is connected, whichever left.
struct ComingAndGoing {
    const char *name;
    std::vector<std::pair<PeerId, SessionState>> changes;
    std::vector<quint64> connected;
    std::optional<quint64> published;
};

// Adds parameters to the existing fixture, so these cases run against the same listener and
// doubles as the plain tests.
class PeerListenerPhonesTest : public PeerListenerTest, public ::testing::WithParamInterface<ComingAndGoing> {};

TEST_P(PeerListenerPhonesTest, PublishesTheLatestPhoneStillConnected)
{
    for (const auto &[peer, state] : GetParam().changes)
        emit session.sessionStateChanged(peer, state);

    EXPECT_EQ(connectedIds(), GetParam().connected);
    // Compares ids and not whole peers, with an empty optional on both sides when nobody is
    // connected.
    EXPECT_EQ(listener.connectedPeer() ? std::optional(listener.connectedPeer()->id) : std::nullopt,
              GetParam().published);
    EXPECT_EQ(listener.property("connectedPhones").toList().size(),
              static_cast<qsizetype>(GetParam().connected.size()));
}

using enum SessionState;
// The published phone is the most recently connected of those still there. With 1, 2 and 3
// connected, the loss of 2 leaves {1, 3} and 3 stays published; with 1 and 2, the loss of 2 brings
// 1 back. A phone that was just connecting, or never seen, changes neither value when it leaves.
INSTANTIATE_TEST_SUITE_P(
    Links, PeerListenerPhonesTest,
    ::testing::Values(
        ComingAndGoing{
            "SecondLeavesFirstStays",
            {{firstPhone, connected}, {secondPhone, connecting}, {secondPhone, connected}, {secondPhone, notConnected}},
            {1},
            1},
        ComingAndGoing{"FirstLeavesSecondStays",
                       {{firstPhone, connected}, {secondPhone, connected}, {firstPhone, notConnected}},
                       {2},
                       2},
        ComingAndGoing{
            "MiddleLeavesLatestStaysPublished",
            {{firstPhone, connected}, {secondPhone, connected}, {thirdPhone, connected}, {secondPhone, notConnected}},
            {1, 3},
            3},
        ComingAndGoing{"ADeclinedPhoneNeverShows",
                       {{firstPhone, connected}, {secondPhone, connecting}, {secondPhone, notConnected}},
                       {1},
                       1},
        ComingAndGoing{"AllGone",
                       {{firstPhone, connected},
                        {secondPhone, connected},
                        {secondPhone, notConnected},
                        {firstPhone, notConnected}},
                       {},
                       std::nullopt},
        ComingAndGoing{"AnUnknownPhoneLeavingChangesNothing",
                       {{firstPhone, connected}, {thirdPhone, notConnected}},
                       {1},
                       1}),
    [](const auto &info) { return info.param.name; });

TEST_F(PeerListenerTest, EachPhoneIsListedWithItsAddressAndSinceWhen)
{
    QSignalSpy admitted(&listener, &PeerListener::phoneAdmitted);
    emit session.sessionStateChanged(firstPhone, SessionState::connected);
    // Moves time on by 90 seconds between the two arrivals, so each entry must keep the time of
    // its own connection and not the time when the list is read.
    now = startOfTest.addSecs(90);
    emit session.sessionStateChanged(thirdPhone, SessionState::connected);

    const QVariantList phones = listener.property("connectedPhones").toList();
    ASSERT_EQ(phones.size(), 2);
    const QVariantMap latest = phones[1].toMap();
    EXPECT_EQ(latest[QStringLiteral("id")].toULongLong(), thirdPhone.id);
    EXPECT_EQ(latest[QStringLiteral("displayName")].toString(), thirdPhone.displayName);
    EXPECT_EQ(latest[QStringLiteral("address")].toString(), thirdPhone.address);
    EXPECT_EQ(latest[QStringLiteral("since")].toDateTime(), startOfTest.addSecs(90));
    EXPECT_EQ(phones[0].toMap()[QStringLiteral("since")].toDateTime(), startOfTest);
    ASSERT_EQ(admitted.count(), 2);
    // The first index picks the second emission and the next its first argument, the admitted
    // peer.
    EXPECT_EQ(admitted[1][0].value<PeerId>(), thirdPhone);
}

TEST_F(PeerListenerTest, DisconnectClosesOnlyAConnectedPhonesLink)
{
    emit session.sessionStateChanged(firstPhone, SessionState::connected);
    emit session.sessionStateChanged(thirdPhone, SessionState::connected);

    // Calls the method by name with a double inside a QVariant, since that is how a number from
    // QML can arrive.
    QMetaObject::invokeMethod(&listener, "disconnectPhone", Q_ARG(QVariant, QVariant(double(thirdPhone.id))));
    // No phone has id 99, and the text on the next line is not a number; neither may close a link
    // or fall back to some other phone.
    listener.disconnectPhone(QVariant(quint64{99}));
    listener.disconnectPhone(QVariant(QStringLiteral("first")));

    ASSERT_EQ(session.closed.size(), 1u);
    EXPECT_EQ(session.closed[0].first, thirdPhone.id);
    EXPECT_EQ(session.closed[0].second, LinkCloseReason::disconnectedAtDesktop);
    // The phone counts as connected until its link has really ended.
    EXPECT_EQ(connectedIds(), (std::vector<quint64>{1, 3}));
}

TEST_F(PeerListenerTest, ForgettingATrustedPhoneEndsItsLinksAlone)
{
    // The trusted id is set on copies, so the shared constants stay without one. The second phone
    // keeps an empty trusted id and must not be matched.
    PeerId trusted = firstPhone;
    trusted.trustedPhoneId = QStringLiteral("0123456789abcdef");
    PeerId otherTrusted = thirdPhone;
    otherTrusted.trustedPhoneId = QStringLiteral("fedcba9876543210");
    emit session.sessionStateChanged(trusted, SessionState::connected);
    emit session.sessionStateChanged(secondPhone, SessionState::connected);
    emit session.sessionStateChanged(otherTrusted, SessionState::connected);

    listener.disconnectTrustedPhone(trusted.trustedPhoneId);

    // One closed link means that the untrusted phone and the one with another trusted id were both
    // left alone.
    EXPECT_THAT(session.closed, ElementsAre(std::pair{trusted.id, LinkCloseReason::forgotten}));
}

TEST_F(PeerListenerTest, APhoneThatOverloadsTheInputIsCutOff)
{
    emit session.sessionStateChanged(firstPhone, SessionState::connected);
    emit session.sessionStateChanged(thirdPhone, SessionState::connected);
    InputEvent text = event(InputType::keystroke);
    text.text = QStringLiteral("long");

    emit session.eventReceived(text, thirdPhone.id);
    EXPECT_THAT(session.closed, IsEmpty());
    // This text is the one that does not fit.
    events.refuse = [this](const control::SynthesizedEvent &) {
        events.overloadedPhones.insert(thirdPhone.id);
        return true;
    };
    emit session.eventReceived(text, thirdPhone.id);
    events.refuse = nullptr;
    // More of it arrives before the link is gone: refused, and closed once.
    emit session.eventReceived(text, thirdPhone.id);
    // The other phone types on: its queue is its own.
    events.posted.clear();
    emit session.eventReceived(event(InputType::requestMediaState), firstPhone.id);
    emit session.eventReceived(text, firstPhone.id);

    ASSERT_EQ(session.closed.size(), 1u);
    EXPECT_EQ(session.closed[0].first, thirdPhone.id);
    EXPECT_EQ(session.closed[0].second, LinkCloseReason::inputBacklog);
    EXPECT_THAT(events.postedBy, Contains(firstPhone.id));
    EXPECT_THAT(posted(), Contains("text long"));
}

TEST_F(PeerListenerTest, QuittingWithAPhoneConnectedLeavesNothingWaitingOrPressed)
{
    {
        // Shares the session and advertiser with the fixture's listener, so both react to the
        // signals below. The fixture's one stays alive past the inner scope, so what is recorded
        // when the scope ends comes from the destructor of this one.
        PeerListener quitting({QStringLiteral("studio"), std::nullopt}, session, advertiser, commandServices(),
                              control::ShortcutProfile::original());
        emit session.sessionStateChanged(firstPhone, SessionState::connected);
        emit session.eventReceived(event(InputType::cmdTab), firstPhone.id);
        // Cleared as the last step before the scope ends, so that the expectations see just what
        // destruction does.
        events.posted.clear();
        events.releasedAllAt.clear();
    }
    EXPECT_THAT(events.releasedAllAt, ElementsAre(0u));
    EXPECT_THAT(posted(), ElementsAre("key 55 up"));

    events.releasedAllAt.clear();
    {
        // This listener never sees a phone connect, so its destruction must release nothing.
        PeerListener idle({QStringLiteral("studio"), std::nullopt}, session, advertiser, commandServices(),
                          control::ShortcutProfile::original());
    }
    EXPECT_THAT(events.releasedAllAt, IsEmpty());
}

TEST_F(PeerListenerTest, EventsReachTheDispatcherInOrder)
{
    InputEvent text = event(InputType::keystroke);
    text.text = QStringLiteral("hi");

    // No phone was announced as connected first; the listener passes on input as it arrives from
    // the session.
    emit session.eventReceived(event(InputType::click), firstPhone.id);
    emit session.eventReceived(text, firstPhone.id);

    // One click expands to three posted events, and all of them come before the text of the next
    // message.
    EXPECT_THAT(posted(),
                ElementsAre("key 55 up", "mouse 1 at 500,400 button 0", "mouse 2 at 500,400 button 0", "text hi"));
}

TEST_F(PeerListenerTest, RepliesAreEncodedAndSentToTheSession)
{
    // This request is answered by the listener itself, with the levels that the recorded services
    // report; the two calls below send replies directly.
    emit session.eventReceived(event(InputType::requestMediaState), firstPhone.id);
    listener.sendResponse({QStringLiteral("copy"), false, std::nullopt, std::nullopt, std::nullopt});
    // Infinity has no form in JSON. This reply is not sent at all, so the expected list has two
    // messages for three replies.
    listener.sendResponse(
        {QStringLiteral("mediaState"), true, std::numeric_limits<float>::infinity(), 0.5f, std::nullopt});

    // Optional values that are empty are left out of the message instead of being written as null,
    // as the copy reply shows.
    EXPECT_THAT(
        session.sent,
        ElementsAre(QByteArray(R"({"action":"mediaState","success":true,"volumeLevel":0.25,"brightnessLevel":0.75})"),
                    QByteArray(R"({"action":"copy","success":false})")));
}

TEST_F(PeerListenerTest, AdvertisingFailureIsPublishedAndKept)
{
    QSignalSpy changed(&listener, &PeerListener::advertiserErrorChanged);

    emit advertiser.failed(QStringLiteral("The network discovery service (avahi-daemon) is not running"));
    // A state change unrelated to advertising must not clear the error; the single change signal
    // counted below confirms that it was set once and then left alone.
    emit session.sessionStateChanged(firstPhone, SessionState::notConnected);

    EXPECT_EQ(listener.advertiserError(),
              QStringLiteral("The network discovery service (avahi-daemon) is not running"));
    EXPECT_EQ(listener.property("advertiserError").toString(), *listener.advertiserError());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(PeerListenerTest, EveryConnectedPhoneSeesTheUsersTilesChangeUnasked)
{
    emit session.sessionStateChanged(firstPhone, SessionState::connected);
    emit session.sessionStateChanged(thirdPhone, SessionState::connected);
    session.sent.clear();

    const auto added = tiles.add(QStringLiteral("Mail"), {control::EventFlags::control, 0x0E});
    ASSERT_TRUE(added);
    tiles.remove(*added);

    // To every phone at once, each time, as the reply to their own question.
    std::vector<std::optional<std::vector<protocol::TileEntry>>> shown;
    for (const QByteArray &sent : session.sent) {
        const auto reply = protocol::readPeerResponse(sent);
        ASSERT_TRUE(reply && reply->action == QStringLiteral("shortcuts")) << sent.toStdString();
        shown.push_back(reply->tiles);
    }
    EXPECT_THAT(shown, ElementsAre(std::vector<protocol::TileEntry>{{*added, QStringLiteral("Mail")}},
                                   std::vector<protocol::TileEntry>{}));
}

} // namespace
} // namespace quillfern::peer
