#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace quillfern::platform::clipboard {

// Programs offer text under the bare type or with a charset parameter, and
// some offer only the latter.
inline bool isPlainTextFormat(const QString &format)
{
    return format == QLatin1String("text/plain") || format.startsWith(QLatin1String("text/plain;"));
}

inline bool offersPlainText(const QStringList &formats)
{
    return std::any_of(formats.cbegin(), formats.cend(), isPlainTextFormat);
}

// Whether a selection's type names text: text/plain, or one of the X names
// for it, which X owners offer and which many Wayland programs offer too.
inline bool namesText(const QByteArray &type)
{
    return type == "UTF8_STRING" || type == "STRING" || type == "TEXT" || type == "COMPOUND_TEXT"
           || isPlainTextFormat(QString::fromUtf8(type));
}

} // namespace quillfern::platform::clipboard
