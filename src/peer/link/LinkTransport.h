#pragma once

namespace quillfern::peer {

// How an admitted phone's link is carried: a WebSocket, or, for browsers
// that refuse a WebSocket to this server, an event stream for what the
// desktop says and POSTed batches for what the phone sends.
enum class LinkTransport { webSocket, eventStream };

} // namespace quillfern::peer
