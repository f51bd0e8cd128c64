#pragma once

#include <QByteArrayView>
#include <QString>

namespace quillfern::peer {

// Shown instead of a name that is empty once cleaned.
inline constexpr QStringView unnamedDevice = u"Unnamed device";

// The longest display name, in bytes of UTF-8.
inline constexpr qsizetype maxDisplayNameBytes = 63;

// Turns the name a phone chose into text that is safe to show in a prompt.
// Invalid UTF-8 becomes U+FFFD. Characters that are invisible or that change
// how the text around them is laid out are removed: control characters (C0,
// DEL, C1), format characters (bidi embeddings, overrides and isolates,
// zero-width spaces and joiners, soft hyphen, byte order mark) and the line
// and paragraph separators. Surrounding white space is trimmed, the result
// is cut to maxDisplayNameBytes without splitting a user-perceived character,
// and an empty result becomes unnamedDevice.
QString cleanDisplayName(QByteArrayView utf8);

} // namespace quillfern::peer
