#include "peer/link/HttpRequestHead.h"

#include <algorithm>

namespace quillfern::peer {

namespace {

constexpr QByteArrayView lineEnd = "\r\n";

// RFC 9110 token characters, which is what a method or a field name is made of.
bool isTokenCharacter(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

// Field values may hold visible characters, spaces, tabs and bytes of UTF-8,
// never other control characters.
bool isFieldValue(QByteArrayView text)
{
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t') || byte == 0x7f;
    });
}

bool isRequestTarget(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f;
    });
}

bool readRequestLine(QByteArrayView line, HttpRequestHead &head)
{
    const qsizetype firstSpace = line.indexOf(' ');
    const qsizetype lastSpace = line.lastIndexOf(' ');
    if (firstSpace <= 0 || lastSpace == firstSpace)
        return false;
    const QByteArrayView method = line.first(firstSpace);
    const QByteArrayView target = line.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = line.sliced(lastSpace + 1);
    if (!isToken(method) || !isRequestTarget(target) || !version.startsWith("HTTP/1."))
        return false;
    head.method = method.toByteArray();
    head.target = target.toByteArray();
    head.version = version.toByteArray();
    return version.size() == 8 && version.back() >= '0' && version.back() <= '9';
}

bool readField(QByteArrayView line, HttpRequestHead &head)
{
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return false;
    const QByteArrayView name = line.first(colon);
    const QByteArrayView value = line.sliced(colon + 1).trimmed();
    if (!isToken(name) || !isFieldValue(value))
        return false;
    head.fields.append({name.toByteArray().toLower(), value.toByteArray()});
    return true;
}

} // namespace

bool HttpRequestHead::hasField(QByteArrayView lowerCaseName) const
{
    return fieldCount(lowerCaseName) > 0;
}

qsizetype HttpRequestHead::fieldCount(QByteArrayView lowerCaseName) const
{
    return std::count_if(fields.begin(), fields.end(), [&](const auto &field) { return field.first == lowerCaseName; });
}

QByteArray HttpRequestHead::fieldValue(QByteArrayView lowerCaseName) const
{
    QByteArray joined;
    for (const auto &[name, value] : fields) {
        if (name != lowerCaseName)
            continue;
        if (!joined.isEmpty())
            joined += ", ";
        joined += value;
    }
    return joined;
}

std::optional<HttpRequestHead> parseRequestHead(QByteArrayView head)
{
    if (!head.endsWith("\r\n\r\n"))
        return std::nullopt;
    // Every line, the request line first, ends in CRLF; the empty line that
    // closes the head is the last one.
    QByteArrayView rest = head.first(head.size() - lineEnd.size());
    HttpRequestHead request;
    bool firstLine = true;
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf(lineEnd);
        const QByteArrayView line = rest.first(end);
        rest = rest.sliced(end + lineEnd.size());
        // A bare CR or LF inside a line, or a folded continuation line, is a
        // classic way to smuggle a field past a parser; none is accepted.
        if (line.contains('\r') || line.contains('\n') || line.startsWith(' ') || line.startsWith('\t'))
            return std::nullopt;
        const bool read = firstLine ? readRequestLine(line, request) : readField(line, request);
        if (!read)
            return std::nullopt;
        firstLine = false;
    }
    if (firstLine)
        return std::nullopt;
    return request;
}

} // namespace quillfern::peer
