#pragma once

#include <QByteArray>

namespace quillfern::peer {

// The answers the link gives instead of opening a session or serving a file.
enum class HttpStatus {
    badRequest = 400,
    forbidden = 403,
    notFound = 404,
    methodNotAllowed = 405,
    requestTimeout = 408,
    lengthRequired = 411,
    contentTooLarge = 413,
    unsupportedMediaType = 415,
    misdirectedRequest = 421,
    tooManyRequests = 429,
    serviceUnavailable = 503,
};

// A complete response that tells the client the connection is closing. A
// method that is not allowed is told the one that is.
QByteArray refusalResponse(HttpStatus status);

// The answer to a request that succeeded with nothing to tell: a probe that
// found its attempt, a batch of input handed on. With `keepAlive` the
// connection stays open for the client's next request.
QByteArray noContentResponse(bool keepAlive);

// Tells a client that waits before sending its body to go on.
QByteArray continueResponse();

} // namespace quillfern::peer
