#pragma once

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

} // namespace quillfern::platform::clipboard
