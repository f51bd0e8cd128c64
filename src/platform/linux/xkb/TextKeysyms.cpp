#include "platform/linux/xkb/TextKeysyms.h"

namespace quillfern::platform::xkb {

std::optional<xkb_keysym_t> keysymForCharacter(char32_t character)
{
    switch (character) {
    case U'\n':
        return XKB_KEY_Return;
    case U'\t':
        return XKB_KEY_Tab;
    default:
        break;
    }
    const bool isControl = character < 0x20 || (character >= 0x7f && character <= 0x9f);
    if (isControl) {
        return std::nullopt;
    }
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(character);
    if (keysym == XKB_KEY_NoSymbol) {
        return std::nullopt;
    }
    return keysym;
}

} // namespace quillfern::platform::xkb
