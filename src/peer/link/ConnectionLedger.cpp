#include "peer/link/ConnectionLedger.h"

#include "peer/link/PeerAddress.h"

#include <QHash>

#include <algorithm>

namespace quillfern::peer {

namespace {

auto heldBy(const QHostAddress &peer, ConnectionLedger::Stage stage)
{
    return [address = plainAddress(peer), stage](const auto &entry) {
        return entry.stage == stage && entry.peer == address;
    };
}

} // namespace

void ConnectionLedger::add(QObject *connection, const QHostAddress &peer, Stage stage)
{
    m_entries.push_back({connection, plainAddress(peer), stage});
}

void ConnectionLedger::remove(const QObject *connection)
{
    std::erase_if(m_entries, [&](const Entry &entry) { return entry.connection == connection; });
}

int ConnectionLedger::count(const QHostAddress &peer, Stage stage) const
{
    return static_cast<int>(std::count_if(m_entries.begin(), m_entries.end(), heldBy(peer, stage)));
}

QObject *ConnectionLedger::oldest(const QHostAddress &peer, Stage stage) const
{
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), heldBy(peer, stage));
    return found == m_entries.end() ? nullptr : found->connection;
}

std::optional<ConnectionLedger::Place> ConnectionLedger::heaviestAddressOldest() const
{
    QHash<QHostAddress, int> held;
    int most = 0;
    for (const Entry &entry : m_entries)
        most = std::max(most, ++held[entry.peer]);
    // Entries are oldest first, so the first one of a heaviest address is
    // that address's oldest, and its address the one that came first.
    const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &entry) {
        return entry.stage != Stage::invitation && held.value(entry.peer) == most;
    });
    if (found == m_entries.end())
        return std::nullopt;
    return Place{found->connection, found->stage};
}

} // namespace quillfern::peer
