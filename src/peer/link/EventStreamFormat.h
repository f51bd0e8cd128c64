#pragma once

#include "peer/link/CloseFrame.h"

#include <QByteArray>
#include <QByteArrayView>

namespace quillfern::peer {

// What the desktop writes on an event-stream link, in the text/event-stream
// format browsers read with EventSource.

// The 200 head of an admitted stream. It has no length: the stream lasts as
// long as the link, and its end is the connection's.
QByteArray eventStreamHead();

// One event. An empty `name` makes it a default event, which is what the
// page's onmessage reads. Each line of `data` goes on a line of its own, so
// a line break in it can never end the event early or start another.
QByteArray eventStreamEvent(QByteArrayView name, QByteArrayView data);

// The first event of a link: the token its batches of input are to carry.
QByteArray linkEvent(const QByteArray &token);

// The last event of a link ended by the desktop, with the code and reason a
// WebSocket's close frame would carry.
QByteArray closeEvent(const WebSocketClosing &closing);

// A comment line, which a browser ignores; it keeps the connection busy
// enough that nothing on the way closes it as idle.
QByteArray pingComment();

} // namespace quillfern::peer
