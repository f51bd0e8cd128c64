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
    misdirectedRequest = 421,
    tooManyRequests = 429,
    serviceUnavailable = 503,
};

// A complete response that tells the client the connection is closing. A
// method that is not allowed is told the one that is.
QByteArray refusalResponse(HttpStatus status);

} // namespace quillfern::peer
