#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QWebSocketProtocol>

namespace quillfern::peer {

struct WebSocketClosing {
    QWebSocketProtocol::CloseCode code;
    // At most 123 bytes of UTF-8, as a close frame allows.
    QString reason;
};

// The 101 answer to the WebSocket upgrade `head` followed at once by a close
// frame: how a refusal reaches a browser's page, which is never shown the
// status of a refused upgrade. The connection reads nothing after it.
QByteArray upgradeAndClose(QByteArrayView head, const WebSocketClosing &closing);

} // namespace quillfern::peer
