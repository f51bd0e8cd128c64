#include "peer/link/TcpAcceptor.h"

namespace quillfern::peer {

void TcpAcceptor::incomingConnection(qintptr descriptor)
{
    emit accepted(descriptor);
}

} // namespace quillfern::peer
