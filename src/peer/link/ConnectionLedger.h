#pragma once

#include <QHostAddress>

#include <optional>
#include <vector>

class QObject;

namespace quillfern::peer {

// Who holds the places the link keeps for connections the user has not
// approved, by remote address, oldest first. It only counts: the link
// decides what to close. An IPv4 peer that a dual-stack socket reports as
// ::ffff:a.b.c.d counts as a.b.c.d.
class ConnectionLedger {
public:
    enum class Stage {
        // In TLS or sending its request head.
        handshake,
        // Its request waits for the user.
        invitation,
        // Being sent a file of the web remote or a refusal.
        answer,
    };

    void add(QObject *connection, const QHostAddress &peer, Stage stage);
    // Nothing happens for a connection the ledger does not hold.
    void remove(const QObject *connection);

    int size() const { return static_cast<int>(m_entries.size()); }
    int count(const QHostAddress &peer, Stage stage) const;
    // nullptr when `peer` has no connection in `stage`.
    QObject *oldest(const QHostAddress &peer, Stage stage) const;
    struct Place {
        QObject *connection;
        Stage stage;
    };
    // The one to close when every place is taken: the oldest connection of
    // the address that holds the most, so that a flood from one address
    // costs that address and nobody else. Among addresses that hold as many,
    // the one whose oldest came first. Never an invitation: the user may be
    // reading its prompt, and as an address has at most one, one that holds
    // more has something else to give up. nullopt when there is nothing else.
    std::optional<Place> heaviestAddressOldest() const;

private:
    struct Entry {
        QObject *connection;
        QHostAddress peer;
        Stage stage;
    };

    std::vector<Entry> m_entries;
};

} // namespace quillfern::peer
