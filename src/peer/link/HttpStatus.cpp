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
    case HttpStatus::lengthRequired:
        return "Length Required";
    case HttpStatus::contentTooLarge:
        return "Content Too Large";
    case HttpStatus::unsupportedMediaType:
        return "Unsupported Media Type";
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

QByteArray noContentResponse(bool keepAlive)
{
    // RFC 9110 forbids a Content-Length in a 204, which never has a body.
    return QByteArrayLiteral("HTTP/1.1 204 No Content\r\nCache-Control: no-store\r\nConnection: ")
           + (keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
}

QByteArray continueResponse()
{
    return QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n");
}

} // namespace quillfern::peer
