#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>

namespace quillfern::peer {

struct LinkLimits {
    // From the TCP accept, TLS included, to the end of the request head.
    std::chrono::milliseconds requestTimeout{10000};
    // How long a phone waits for the user's answer.
    std::chrono::milliseconds invitationTimeout{60000};
    std::chrono::milliseconds pingInterval{5000};
    // A connected phone that sends nothing at all, pongs and empty batches
    // included, for this long is gone.
    std::chrono::milliseconds silenceTimeout{15000};
    // One address never has more than one invitation waiting: a second is
    // refused with 429 until the first is answered.
    int maxWaitingInvitations = 4;
    // Connections in TLS, reading their request, waiting for the user or
    // being answered. When all are taken, a new connection takes the place
    // of the oldest one, not an invitation, of the address that holds the
    // most.
    int maxUnapprovedConnections = 32;
    // Connections one address may have in TLS or reading their request; a
    // further one takes the place of that address's oldest. A browser opens
    // up to six connections to one server at once, and the web remote's page
    // loads its files over connections of their own; on a slow network those
    // overlap with connections the browser is still closing and with the
    // HTTPS link's batches, and a page file whose connection gave way would
    // leave the page blank. Twice a browser's six leaves room for all that.
    int maxHandshakesPerAddress = 12;
    // How long a web remote file or a refusal may take to leave. The largest
    // is some 20 KiB, which a client that reads takes in well under a second
    // even over poor Wi-Fi; one that does not is reset.
    std::chrono::milliseconds answerTimeout{3000};
    // When a connection cannot be accepted (out of file descriptors), the
    // link tries again after this long rather than spinning or giving up.
    std::chrono::milliseconds acceptRetryDelay{200};
    // One input event as a WebSocket message or a line of a POSTed batch.
    qint64 maxMessageBytes = 64 * 1024;
    // The body of one POSTed batch of input events.
    qint64 maxBatchBytes = 256 * 1024;
    int maxRequestHeadBytes = 8 * 1024;
    // Decoded events of one connection that the GUI thread has not handled
    // yet; at this many the link stops reading that connection.
    int maxEventsInFlight = 256;
    // Replies and pongs to one phone that the network has not taken yet,
    // beyond what the kernel buffers. Both are small; a phone this far behind
    // has stopped reading, and is cut off rather than left to fill memory.
    qint64 maxUnsentBytes = 1024 * 1024;
};

struct LinkServerConfig {
    // 0 takes any free port; a taken port falls back to any free one.
    quint16 preferredPort = 47913;
    // Where the server's key and certificate are kept, mode 0600.
    QString identityPath;
    LinkLimits limits;
};

} // namespace quillfern::peer
