#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace quillfern::peer {

// How the desktop ends a WebSocket: a close code of RFC 6455, or one of this
// application's own (4000 to 4999), which QWebSocket's enumeration cannot
// hold, and the reason the phone reads.
struct WebSocketClosing {
    quint16 code;
    QString reason;
};

// A server's close frame, unmasked, its reason cut to what a control frame
// can carry.
QByteArray closeFrame(const WebSocketClosing &closing);

} // namespace quillfern::peer
