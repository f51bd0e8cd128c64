#pragma once

#include "peer/link/CloseFrame.h"

#include <QByteArray>
#include <QByteArrayView>

namespace quillfern::peer {

// The 101 answer to the WebSocket upgrade `head` followed at once by a close
// frame: how a refusal reaches a browser's page, which is never shown the
// status of a refused upgrade. The connection reads nothing after it.
QByteArray upgradeAndClose(QByteArrayView head, const WebSocketClosing &closing);

} // namespace quillfern::peer
