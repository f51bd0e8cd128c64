#include "peer/link/SocketControl.h"

#include <QAbstractSocket>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace quillfern::peer {

void resetConnection(QAbstractSocket &socket)
{
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor >= 0) {
        // A zero linger time makes close() send a reset. Should the option
        // not take, the close below still ends the connection, only gently.
        const linger immediately{1, 0};
        ::setsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
    }
    socket.abort();
}

void limitKernelBacklog(QAbstractSocket &socket, int bytes)
{
    const qintptr descriptor = socket.socketDescriptor();
    // Should the option not take, the kernel holds what it holds by default;
    // nothing else changes.
    if (descriptor >= 0)
        ::setsockopt(static_cast<int>(descriptor), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &bytes, sizeof bytes);
}

} // namespace quillfern::peer
