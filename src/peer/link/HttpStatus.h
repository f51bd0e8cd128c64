#pragma once

#include <QByteArray>

namespace quillfern::peer {

// The answers the link gives instead of opening a session.
enum class HttpStatus {
    badRequest = 400,
    forbidden = 403,
    requestTimeout = 408,
    serviceUnavailable = 503,
};

// A complete response that tells the client the connection is closing.
QByteArray refusalResponse(HttpStatus status);

} // namespace quillfern::peer
