#pragma once

class QAbstractSocket;

namespace quillfern::peer {

// What the link asks of a TCP socket beyond what Qt offers.

// Ends the connection at once with a TCP reset, throwing away whatever the
// peer has not taken yet. A plain close would leave the kernel holding that
// data, and the connection, for as long as a peer that stopped reading keeps
// its window shut.
void resetConnection(QAbstractSocket &socket);
} // namespace quillfern::peer
