#include "control/KeyboardLayout.h"

#include "control/KeyCodeLookup.h"

namespace quillfern::control {

std::optional<std::uint16_t> KeyboardLayout::keyCodeForCharacter(const QString &character)
{
    return lowestKeyCodeTyping(character, [this](std::uint16_t key) { return textForKey(key); });
}

} // namespace quillfern::control
