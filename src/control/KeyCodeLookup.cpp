#include "control/KeyCodeLookup.h"

namespace quillfern::control {

std::optional<std::uint16_t> lowestKeyCodeTyping(const QString &character,
                                                 const std::function<QString(std::uint16_t)> &textOf)
{
    const QString wanted = character.toLower();
    for (std::uint16_t key = 0; key < 128; ++key) {
        const QString typed = textOf(key);
        if (!typed.isEmpty() && typed.toLower() == wanted) {
            return key;
        }
    }
    return std::nullopt;
}

} // namespace quillfern::control
