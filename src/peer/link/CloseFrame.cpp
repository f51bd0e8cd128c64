#include "peer/link/CloseFrame.h"

namespace quillfern::peer {

QByteArray closeFrame(const WebSocketClosing &closing)
{
    const QByteArray text = closing.reason.toUtf8().left(123);
    QByteArray frame;
    frame.append(char(0x88));
    frame.append(char(2 + text.size()));
    frame.append(char((closing.code >> 8) & 0xFF));
    frame.append(char(closing.code & 0xFF));
    frame.append(text);
    return frame;
}

} // namespace quillfern::peer
