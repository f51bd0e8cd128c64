#include "peer/link/UpgradeAndClose.h"

#include "peer/link/HttpRequestHead.h"

#include <QCryptographicHash>

namespace quillfern::peer {

namespace {

// RFC 6455, section 1.3.
constexpr QByteArrayView webSocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

QByteArray acceptKey(const QByteArray &key)
{
    return QCryptographicHash::hash(key + webSocketGuid.toByteArray(), QCryptographicHash::Sha1).toBase64();
}

} // namespace

QByteArray upgradeAndClose(QByteArrayView head, const WebSocketClosing &closing)
{
    const auto request = parseRequestHead(head);
    const QByteArray key = request ? request->fieldValue("sec-websocket-key") : QByteArray();
    return QByteArrayLiteral("HTTP/1.1 101 Switching Protocols\r\n"
                             "Upgrade: websocket\r\n"
                             "Connection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: ")
           + acceptKey(key) + QByteArrayLiteral("\r\n\r\n") + closeFrame(closing);
}

} // namespace quillfern::peer
