#pragma once

#include "peer/link/HttpRequestHead.h"
#include "peer/link/HttpStatus.h"
#include "peer/link/LocalNames.h"
#include "peer/link/WebAsset.h"

#include <QString>

#include <variant>

namespace quillfern::peer {

// A phone asks to join: the WebSocket upgrade at /session.
struct SessionInvitation {
    // Cleaned and ready to show.
    QString displayName;
    // As presented, percent-decoded; empty when absent.
    QString pairingSecret;
    QString credential;

    friend bool operator==(const SessionInvitation &, const SessionInvitation &) = default;
};

// What to do with a request head that was read in full: hold it for the
// user, serve a file of the web remote, or refuse it.
using RequestRoute = std::variant<SessionInvitation, WebAsset, HttpStatus>;

// True for a request that RFC 6455 lets a server upgrade: GET over HTTP/1.1
// with a Host, Upgrade: websocket, Connection: upgrade, version 13 and a key
// that is 16 bytes in base64.
bool isWebSocketUpgrade(const HttpRequestHead &head);

// True when the request carries no Origin (a phone app or a script) or the
// origin of the page this server serves: https and the Host it asked for. A
// browser names the page that opens a WebSocket in Origin, so a page from
// anywhere else cannot ask the user on behalf of this one.
bool isOwnOrigin(const HttpRequestHead &head);

// A request for another host is misdirected, whatever it asks: `names` are
// this machine's, and only HTTP/1.0 may leave the Host out, which no browser
// does. The session path takes only WebSocket upgrades, from no origin or
// our own; its query's first `name` parameter is percent-decoded ('+' stays
// a plus sign) and cleaned, and so are the first `pair` and `credential`,
// though not cleaned. Other paths serve the web remote's files to GET.
// A head that is not HTTP at all, has more than one Host or an HTTP/1.1 one
// without it, or asks the session path for anything but an upgrade, is a bad
// request; another method is not allowed; another path is not found.
RequestRoute routeRequest(QByteArrayView headBytes, const LocalNames &names);

} // namespace quillfern::peer
