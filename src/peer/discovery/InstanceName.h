#pragma once

#include <QString>

namespace quillfern::peer {

// A DNS-SD instance name is one DNS label: at most 63 bytes of UTF-8.
inline constexpr qsizetype maxInstanceNameBytes = 63;

// `name` cut to fit an instance name. The cut falls between two characters as
// a reader sees them (a letter and its accents, or an emoji sequence, stay
// whole), so the phone never shows half a character.
QString fitInstanceName(const QString &name);

} // namespace quillfern::peer
