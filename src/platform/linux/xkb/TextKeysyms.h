#pragma once

#include <QStringView>

#include <xkbcommon/xkbcommon.h>

#include <optional>

namespace quillfern::platform::xkb {

// The keysym that types one character of text: Return for a line feed, Tab
// for a tab. Nullopt for every other control character, which typed text
// must not turn into key presses, and for code points no keysym stands for.
std::optional<xkb_keysym_t> keysymForCharacter(char32_t character);

// Calls visit(char32_t) for each character of text in order; a surrogate
// pair is one character, a lone surrogate none.
template <typename Visit>
void forEachCharacter(QStringView text, Visit &&visit)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (!unit.isSurrogate()) {
            visit(static_cast<char32_t>(unit.unicode()));
        } else if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            visit(static_cast<char32_t>(QChar::surrogateToUcs4(unit, text[i + 1])));
            ++i;
        }
    }
}

} // namespace quillfern::platform::xkb
