#pragma once

class QAbstractSocket;

namespace quillfern::peer {

// What the link asks of a TCP socket beyond what Qt offers.

// Ends the connection at once with a TCP reset, throwing away whatever the
// peer has not taken yet. A plain close would leave the kernel holding that
// data, and the connection, for as long as a peer that stopped reading keeps
// its window shut.
void resetConnection(QAbstractSocket &socket);

// Lets the kernel hold at most about `bytes` of what the peer has not been
// sent yet; the rest waits in the socket's own buffer. Qt counts a write as
// done once the kernel has it, so without this a short answer leaves the
// process at once, and a peer that never reads keeps it in the kernel, out of
// reach of any deadline, for minutes.
void limitKernelBacklog(QAbstractSocket &socket, int bytes);

} // namespace quillfern::peer
