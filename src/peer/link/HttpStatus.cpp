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
    case HttpStatus::notFound:
        return "Not Found";
    case HttpStatus::methodNotAllowed:
        return "Method Not Allowed";
    case HttpStatus::requestTimeout:
        return "Request Timeout";
    case HttpStatus::misdirectedRequest:
        return "Misdirected Request";
    case HttpStatus::tooManyRequests:
        return "Too Many Requests";
    case HttpStatus::serviceUnavailable:
        return "Service Unavailable";
    }
    return {};
}

} // namespace

QByteArray refusalResponse(HttpStatus status)
{
    // RFC 9110 requires a 405 to name the methods the target supports.
    const QByteArray allow = status == HttpStatus::methodNotAllowed ? "Allow: GET\r\n" : "";
    return "HTTP/1.1 " + QByteArray::number(static_cast<int>(status)) + ' ' + reasonPhrase(status) + "\r\n" + allow
           + "Connection: close\r\nContent-Length: 0\r\n\r\n";
}

} // namespace quillfern::peer
