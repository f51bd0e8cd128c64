#pragma once

#include "peer/link/HttpRequestHead.h"
#include "peer/link/HttpStatus.h"
#include "peer/link/LinkTransport.h"
#include "peer/link/LocalNames.h"
#include "peer/link/WebAsset.h"

#include <QString>

#include <variant>

namespace quillfern::peer {

// A phone asks to join: the WebSocket upgrade at /session, or the event
// stream at /events.
struct SessionInvitation {
    // Cleaned and ready to show.
    QString displayName;
    // As presented, percent-decoded; empty when absent.
    QString pairingSecret;
    QString credential;
    LinkTransport transport = LinkTransport::webSocket;
    // The page's name for this attempt at joining, which it may ask about
    // while the upgrade is held; empty when absent or not well-formed.
    QByteArray attempt = {};

    friend bool operator==(const SessionInvitation &, const SessionInvitation &) = default;
};

// The page asks whether its attempt at joining reached the desktop: one
// that is waiting for the user or has become a link.
struct AttemptProbe {
    QByteArray attempt;

    friend bool operator==(const AttemptProbe &, const AttemptProbe &) = default;
};

// A batch of input events POSTed on an event-stream link. The body follows
// the head; nothing of it is read before the token has been checked.
struct InputPost {
    // As presented; the link it names, if any, is for the server to find.
    QByteArray token;
    qint64 contentLength = 0;
    // The client waits for "100 Continue" before it sends the body.
    bool expectsContinue = false;
    // The connection may carry the next request once this one is answered.
    bool keepAlive = false;

    friend bool operator==(const InputPost &, const InputPost &) = default;
};

// What to do with a request head that was read in full: hold it for the
// user, serve a file of the web remote, answer a probe, take a batch of
// input, or refuse it.
using RequestRoute = std::variant<SessionInvitation, WebAsset, HttpStatus, AttemptProbe, InputPost>;

// The largest attempt id a page may name.
constexpr qsizetype maxAttemptIdBytes = 64;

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
// does. The session path takes only WebSocket upgrades and the events path
// only GET, both from no origin or our own; the query's first `name`
// parameter is percent-decoded ('+' stays a plus sign) and cleaned, and so
// are the first `pair` and `credential`, though not cleaned; the first
// `attempt` is kept when it is base64url of at most 64 characters. The
// attempt path answers GET for a well-formed `id`, and is not found for any
// other. The input path takes POST from no origin or our own, with a link
// token, a Content-Length, no transfer coding and a body of text or NDJSON.
// Other paths serve the web remote's files to GET.
// A head that is not HTTP at all, has more than one Host or an HTTP/1.1 one
// without it, or asks the session path for anything but an upgrade, is a bad
// request; another method is not allowed; another path is not found.
RequestRoute routeRequest(QByteArrayView headBytes, const LocalNames &names);

} // namespace quillfern::peer
