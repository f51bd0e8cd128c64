#pragma once

#include "peer/link/HttpRequestHead.h"
#include "peer/link/HttpStatus.h"

#include <QString>

#include <variant>

namespace quillfern::peer {

// A phone asks to join: the WebSocket upgrade at /session.
struct SessionInvitation {
    // Cleaned and ready to show.
    QString displayName;

    friend bool operator==(const SessionInvitation &, const SessionInvitation &) = default;
};

// What to do with a request head that was read in full.
using RequestRoute = std::variant<SessionInvitation, HttpStatus>;

// True for a request that RFC 6455 lets a server upgrade: GET over HTTP/1.1
// with a Host, Upgrade: websocket, Connection: upgrade, version 13 and a key
// that is 16 bytes in base64.
bool isWebSocketUpgrade(const HttpRequestHead &head);

// The session path takes only WebSocket upgrades; its query's first `name`
// parameter is percent-decoded ('+' stays a plus sign) and cleaned. Anything
// else, or a head that is not HTTP at all, is a bad request.
RequestRoute routeRequest(QByteArrayView headBytes);

} // namespace quillfern::peer
