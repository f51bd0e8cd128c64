#include "peer/link/EventStreamFormat.h"

#include "peer/link/WebAsset.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace quillfern::peer {

QByteArray eventStreamHead()
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n" + securityHeaders().toByteArray()
           + "Connection: close\r\n\r\n";
}

QByteArray eventStreamEvent(QByteArrayView name, QByteArrayView data)
{
    QByteArray event;
    if (!name.isEmpty())
        event += "event: " + name.toByteArray() + '\n';
    // The format ends a line at CRLF, LF or a lone CR; each becomes a line
    // of data of its own, which the browser joins again with LF.
    QByteArrayView rest = data;
    while (true) {
        const auto end = std::find_if(rest.begin(), rest.end(), [](char c) { return c == '\n' || c == '\r'; });
        const qsizetype length = end - rest.begin();
        event += "data: " + rest.first(length).toByteArray() + '\n';
        if (end == rest.end())
            break;
        rest = rest.sliced(length + (rest.sliced(length).startsWith("\r\n") ? 2 : 1));
    }
    return event + '\n';
}

QByteArray linkEvent(const QByteArray &token)
{
    const QJsonObject data{{QStringLiteral("token"), QString::fromLatin1(token)}};
    return eventStreamEvent("link", QJsonDocument(data).toJson(QJsonDocument::Compact));
}

QByteArray closeEvent(const WebSocketClosing &closing)
{
    const QJsonObject data{{QStringLiteral("code"), closing.code}, {QStringLiteral("reason"), closing.reason}};
    return eventStreamEvent("close", QJsonDocument(data).toJson(QJsonDocument::Compact));
}

QByteArray pingComment()
{
    return ": ping\n\n";
}

} // namespace quillfern::peer
