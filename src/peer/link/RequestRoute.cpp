#include "peer/link/RequestRoute.h"

#include "peer/link/DisplayName.h"

#include <QList>

#include <algorithm>
#include <optional>

namespace quillfern::peer {

namespace {

constexpr QByteArrayView sessionPath = "/session";
constexpr QByteArrayView eventsPath = "/events";
constexpr QByteArrayView attemptPath = "/attempt";
constexpr QByteArrayView inputPath = "/input";

// A length of more digits than this is far beyond any limit, and would not
// fit in a qint64.
constexpr qsizetype maxLengthDigits = 18;

bool hasToken(const QByteArray &list, QByteArrayView token)
{
    const QList<QByteArray> items = list.split(',');
    return std::any_of(items.begin(), items.end(),
                       [&](const QByteArray &item) { return item.trimmed().compare(token, Qt::CaseInsensitive) == 0; });
}

bool isWebSocketKey(const QByteArray &key)
{
    const auto decoded = QByteArray::fromBase64Encoding(key, QByteArray::AbortOnBase64DecodingErrors);
    return decoded.decodingStatus == QByteArray::Base64DecodingStatus::Ok && decoded.decoded.size() == 16;
}

bool isBase64UrlCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool isAttemptId(QByteArrayView id)
{
    return !id.isEmpty() && id.size() <= maxAttemptIdBytes && std::all_of(id.begin(), id.end(), isBase64UrlCharacter);
}

QByteArray queryParameter(QByteArrayView query, QByteArrayView name)
{
    for (const QByteArray &pair : query.toByteArray().split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArrayView key = QByteArrayView(pair).first(equals < 0 ? pair.size() : equals);
        if (key == name)
            return equals < 0 ? QByteArray() : pair.sliced(equals + 1);
    }
    return {};
}

SessionInvitation invitationFrom(QByteArrayView query, LinkTransport transport)
{
    const auto parameter = [query](QByteArrayView name) {
        return QByteArray::fromPercentEncoding(queryParameter(query, name));
    };
    const QByteArray attempt = queryParameter(query, "attempt");
    return SessionInvitation{cleanDisplayName(parameter("name")), QString::fromUtf8(parameter("pair")),
                             QString::fromUtf8(parameter("credential")), transport,
                             isAttemptId(attempt) ? attempt : QByteArray()};
}

// Decimal digits and nothing else; a list of lengths, even equal ones, is
// not taken.
std::optional<qint64> contentLength(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > maxLengthDigits
        || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return value.toLongLong();
}

bool isBatchMediaType(const QByteArray &contentType)
{
    const qsizetype parameters = contentType.indexOf(';');
    const QByteArray type = (parameters < 0 ? contentType : contentType.first(parameters)).trimmed();
    return type.compare("text/plain", Qt::CaseInsensitive) == 0
           || type.compare("application/x-ndjson", Qt::CaseInsensitive) == 0;
}

RequestRoute routeInputPost(const HttpRequestHead &head)
{
    if (!isOwnOrigin(head))
        return HttpStatus::forbidden;
    const QByteArray token = head.fieldValue("x-quillfern-link");
    if (token.isEmpty())
        return HttpStatus::forbidden;
    // A body of unknown length cannot be held to the batch limit before it
    // is read.
    if (head.hasField("transfer-encoding"))
        return HttpStatus::badRequest;
    if (!head.hasField("content-length"))
        return HttpStatus::lengthRequired;
    const auto length = contentLength(head.fieldValue("content-length"));
    if (!length)
        return HttpStatus::badRequest;
    if (!isBatchMediaType(head.fieldValue("content-type")))
        return HttpStatus::unsupportedMediaType;
    const bool keepAlive = head.version == "HTTP/1.1" && !hasToken(head.fieldValue("connection"), "close");
    return InputPost{token, *length, hasToken(head.fieldValue("expect"), "100-continue"), keepAlive};
}

} // namespace

bool isOwnOrigin(const HttpRequestHead &head)
{
    if (!head.hasField("origin"))
        return true;
    const QByteArray host = head.fieldValue("host");
    return !host.isEmpty() && head.fieldValue("origin").compare("https://" + host, Qt::CaseInsensitive) == 0;
}

bool isWebSocketUpgrade(const HttpRequestHead &head)
{
    return head.method == "GET" && head.version == "HTTP/1.1" && !head.fieldValue("host").isEmpty()
           && hasToken(head.fieldValue("upgrade"), "websocket") && hasToken(head.fieldValue("connection"), "upgrade")
           && head.fieldValue("sec-websocket-version") == "13" && isWebSocketKey(head.fieldValue("sec-websocket-key"));
}

RequestRoute routeRequest(QByteArrayView headBytes, const LocalNames &names)
{
    const auto head = parseRequestHead(headBytes);
    if (!head)
        return HttpStatus::badRequest;
    // RFC 9112 asks exactly this of the Host field.
    const qsizetype hosts = head->fieldCount("host");
    if (hosts > 1 || (hosts == 0 && head->version != "HTTP/1.0"))
        return HttpStatus::badRequest;
    // 421 rather than 403: the request names another server, which this one
    // cannot answer for; 403 is this server refusing the client itself.
    if (hosts == 1 && !namesThisMachine(head->fieldValue("host"), names))
        return HttpStatus::misdirectedRequest;
    const QByteArrayView target = head->target;
    const qsizetype queryStart = target.indexOf('?');
    const QByteArrayView path = queryStart < 0 ? target : target.first(queryStart);
    const QByteArrayView query = queryStart < 0 ? QByteArrayView() : target.sliced(queryStart + 1);
    if (head->method == "POST" && path == inputPath)
        return routeInputPost(*head);
    if (head->method != "GET")
        return HttpStatus::methodNotAllowed;
    if (path == attemptPath) {
        const QByteArray attempt = queryParameter(query, "id");
        if (!isAttemptId(attempt))
            return HttpStatus::notFound;
        return AttemptProbe{attempt};
    }
    if (path == eventsPath) {
        if (!isOwnOrigin(*head))
            return HttpStatus::forbidden;
        return invitationFrom(query, LinkTransport::eventStream);
    }
    if (path != sessionPath) {
        if (const auto asset = webAssetAt(path))
            return *asset;
        return HttpStatus::notFound;
    }
    if (!isWebSocketUpgrade(*head))
        return HttpStatus::badRequest;
    if (!isOwnOrigin(*head))
        return HttpStatus::forbidden;
    return invitationFrom(query, LinkTransport::webSocket);
}

} // namespace quillfern::peer
