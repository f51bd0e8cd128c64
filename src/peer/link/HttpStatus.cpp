#include "peer/link/HttpStatus.h"

namespace quillfern::peer {

namespace {

QByteArray reasonPhrase(HttpStatus status)
{
    switch (status) {
    case HttpStatus::badRequest:
        return "Bad Request";
    case HttpStatus::forbidden:
        return "Forbidden";
    case HttpStatus::requestTimeout:
        return "Request Timeout";
    case HttpStatus::serviceUnavailable:
        return "Service Unavailable";
    }
    return {};
}

} // namespace

QByteArray refusalResponse(HttpStatus status)
{
    return "HTTP/1.1 " + QByteArray::number(static_cast<int>(status)) + ' ' + reasonPhrase(status)
        + "\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
}

} // namespace quillfern::peer
