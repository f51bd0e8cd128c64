/*
 * Pins down which connection a ledger offers when one has to go, and how it counts places by peer
 * address and stage. Each test fills a fresh ledger with add(), in order of arrival, then asks for
 * heaviestAddressOldest(), count(), oldest() or size(), in most tests again after remove(). The
 * connections are bare QObjects told apart by their pointers, so no socket takes part.
 */
#include "peer/link/ConnectionLedger.h"

#include <QObject>

#include <gtest/gtest.h>

#include <array>

namespace quillfern::peer {
namespace {

using Stage = ConnectionLedger::Stage;

const QHostAddress phone{QStringLiteral("192.168.1.30")};
const QHostAddress flood{QStringLiteral("192.168.1.66")};
const QHostAddress other{QStringLiteral("192.168.1.77")};

class ConnectionLedgerTest : public ::testing::Test {
protected:
    // Stands in for connection `index`.
    QObject *c(std::size_t index) { return &connections.at(index); }

    // c() goes through at(), so an index past 7 throws instead of handing out a stray pointer.
    std::array<QObject, 8> connections;
    // Declared after the connections, so it is destroyed before the objects whose pointers it was
    // given.
    ConnectionLedger ledger;
};

TEST_F(ConnectionLedgerTest, TheAddressHoldingTheMostGivesUpItsOldest)
{
    ledger.add(c(0), phone, Stage::handshake);
    ledger.add(c(1), other, Stage::invitation);
    ledger.add(c(2), flood, Stage::answer);
    ledger.add(c(3), flood, Stage::handshake);
    ledger.add(c(4), flood, Stage::invitation);
    ledger.add(c(5), other, Stage::handshake);

    // flood holds three places, other two and phone one, so flood gives up c(2), although c(0) and
    // c(1) came earlier overall.
    const auto place = ledger.heaviestAddressOldest();

    ASSERT_TRUE(place);
    EXPECT_EQ(place->connection, c(2));
    EXPECT_EQ(place->stage, Stage::answer);
}

TEST_F(ConnectionLedgerTest, AmongEquallyHeavyAddressesTheOneWhoseOldestCameFirstGivesUp)
{
    ledger.add(c(0), phone, Stage::handshake);
    ledger.add(c(1), flood, Stage::handshake);
    ledger.add(c(2), other, Stage::handshake);
    ledger.add(c(3), other, Stage::handshake);
    ledger.add(c(4), flood, Stage::handshake);

    // flood and other hold two places each, and flood's c(1) came before other's c(2). Once c(1)
    // is removed, flood is down to one place against two, and the choice moves to c(2).
    EXPECT_EQ(ledger.heaviestAddressOldest()->connection, c(1));
    ledger.remove(c(1));
    EXPECT_EQ(ledger.heaviestAddressOldest()->connection, c(2));
}

TEST_F(ConnectionLedgerTest, AnInvitationIsNeverGivenUp)
{
    ledger.add(c(0), phone, Stage::invitation);
    ledger.add(c(1), flood, Stage::invitation);
    ledger.add(c(2), flood, Stage::handshake);
    ledger.add(c(3), other, Stage::invitation);
    ledger.add(c(4), other, Stage::answer);

    // flood's oldest place is the invitation c(1), which is passed over for c(2).
    EXPECT_EQ(ledger.heaviestAddressOldest()->connection, c(2));
    ledger.remove(c(2));
    ledger.remove(c(4));
    // Every address holds one place, and each of them is an invitation.
    EXPECT_FALSE(ledger.heaviestAddressOldest());
    // An answer can be given up, so flood, with two places again, offers c(5) in spite of its
    // older invitation.
    ledger.add(c(5), flood, Stage::answer);
    EXPECT_EQ(ledger.heaviestAddressOldest()->connection, c(5));
}

TEST_F(ConnectionLedgerTest, AnIpv4PeerSeenThroughADualStackSocketIsOneAddress)
{
    // The IPv4-mapped IPv6 form of flood. Counted apart, each form would show one handshake
    // instead of two.
    const QHostAddress mapped{QStringLiteral("::ffff:192.168.1.66")};
    ledger.add(c(0), mapped, Stage::handshake);
    ledger.add(c(1), phone, Stage::handshake);
    ledger.add(c(2), flood, Stage::handshake);

    EXPECT_EQ(ledger.count(flood, Stage::handshake), 2);
    EXPECT_EQ(ledger.count(mapped, Stage::handshake), 2);
    EXPECT_EQ(ledger.oldest(flood, Stage::handshake), c(0));
    EXPECT_EQ(ledger.heaviestAddressOldest()->connection, c(0));
}

TEST_F(ConnectionLedgerTest, CountsAndOldestAreByAddressAndStage)
{
    ledger.add(c(0), flood, Stage::invitation);
    ledger.add(c(1), flood, Stage::handshake);
    ledger.add(c(2), phone, Stage::handshake);
    ledger.add(c(3), flood, Stage::handshake);

    EXPECT_EQ(ledger.size(), 4);
    EXPECT_EQ(ledger.count(flood, Stage::handshake), 2);
    EXPECT_EQ(ledger.count(flood, Stage::invitation), 1);
    EXPECT_EQ(ledger.count(flood, Stage::answer), 0);
    EXPECT_EQ(ledger.oldest(flood, Stage::handshake), c(1));
    EXPECT_EQ(ledger.oldest(other, Stage::handshake), nullptr);

    ledger.remove(c(1));
    // c(7) was never added; removing it changes nothing, so the size falls from 4 to 3 and not to
    // 2.
    ledger.remove(c(7));
    EXPECT_EQ(ledger.size(), 3);
    EXPECT_EQ(ledger.oldest(flood, Stage::handshake), c(3));
}

TEST_F(ConnectionLedgerTest, AnEmptyLedgerHasNothingToGiveUp)
{
    EXPECT_FALSE(ledger.heaviestAddressOldest());
    ledger.add(c(0), phone, Stage::handshake);
    ledger.remove(c(0));
    EXPECT_FALSE(ledger.heaviestAddressOldest());
}

} // namespace
} // namespace quillfern::peer
