#pragma once

#include <QString>

namespace quillfern::protocol {

// Whether a text a phone sent holds a character that shows nothing itself
// but can break a line, hide what follows or reorder what is shown around
// it: a control, a format character (bidi overrides, zero-width marks, tags)
// or a line or paragraph separator. Read by code point, so that the format
// characters beyond the first plane count too.
bool isHiddenCharacter(char32_t codePoint);
bool holdsHiddenCharacter(const QString &text);

} // namespace quillfern::protocol
