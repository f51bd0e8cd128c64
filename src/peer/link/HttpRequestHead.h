#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>
#include <utility>

namespace quillfern::peer {

// The request line and header fields of one HTTP/1.x request, as sent.
struct HttpRequestHead {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    // Names in lower case, values without surrounding white space, in the
    // order they came.
    QList<std::pair<QByteArray, QByteArray>> fields;

    bool hasField(QByteArrayView lowerCaseName) const;
    qsizetype fieldCount(QByteArrayView lowerCaseName) const;
    // Every value of the field joined with ", ", which is how HTTP combines
    // a repeated list-valued field.
    QByteArray fieldValue(QByteArrayView lowerCaseName) const;
};

// Reads a request head that ends with an empty line. nullopt when it is not
// well-formed HTTP/1.x: lines must end in CRLF, folded lines and control
// characters are refused, and nothing may follow the empty line.
std::optional<HttpRequestHead> parseRequestHead(QByteArrayView head);

} // namespace quillfern::peer
