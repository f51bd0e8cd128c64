#include "peer/link/PeerAddress.h"

namespace quillfern::peer {

QHostAddress plainAddress(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIpv4);
    return isIpv4 ? QHostAddress(ipv4) : address;
}

QString peerAddressText(const QHostAddress &address)
{
    return plainAddress(address).toString();
}

} // namespace quillfern::peer
