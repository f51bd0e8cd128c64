#include "peer/link/RequestRoute.h"

#include "peer/link/DisplayName.h"

#include <QList>

#include <algorithm>

namespace quillfern::peer {

namespace {

constexpr QByteArrayView sessionPath = "/session";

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
    if (head->method != "GET")
        return HttpStatus::methodNotAllowed;
    if (path != sessionPath) {
        if (const auto asset = webAssetAt(path))
            return *asset;
        return HttpStatus::notFound;
    }
    if (!isWebSocketUpgrade(*head))
        return HttpStatus::badRequest;
    if (!isOwnOrigin(*head))
        return HttpStatus::forbidden;
    const QByteArrayView query = queryStart < 0 ? QByteArrayView() : target.sliced(queryStart + 1);
    const auto parameter = [query](QByteArrayView name) {
        return QByteArray::fromPercentEncoding(queryParameter(query, name));
    };
    return SessionInvitation{cleanDisplayName(parameter("name")), QString::fromUtf8(parameter("pair")),
                             QString::fromUtf8(parameter("credential"))};
}

} // namespace quillfern::peer
