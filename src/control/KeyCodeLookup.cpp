#include "control/KeyCodeLookup.h"

namespace quillfern::control {

std::optional<std::uint16_t> keyCodeForCharacter(KeyboardLayout &layout, const QString &character)
{
    const QString wanted = character.toLower();
    for (std::uint16_t key = 0; key < 128; ++key) {
        const QString typed = layout.textForKey(key);
        if (!typed.isEmpty() && typed.toLower() == wanted) {
            return key;
        }
    }
    return std::nullopt;
}

} // namespace quillfern::control
