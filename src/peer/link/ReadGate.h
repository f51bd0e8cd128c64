#pragma once

#include <QPointer>

class QIODevice;

namespace quillfern::peer {

// Stops a QWebSocket from reading its socket for a while. QWebSocket reads
// straight from the socket's readyRead signal and has no pause of its own,
// so the gate silences the socket's signals while it is closed and replays
// one readyRead when it opens. With the socket's read buffer bounded, an
// unread socket stops taking data and TCP slows the sender down. Writes go
// on while the gate is closed; a disconnect that happens meanwhile is left
// for the owner to notice when the gate opens.
class ReadGate {
public:
    explicit ReadGate(QIODevice &socket);

    void close();
    void open();
    bool isClosed() const { return m_closed; }

private:
    QPointer<QIODevice> m_socket;
    bool m_closed = false;
};

} // namespace quillfern::peer
