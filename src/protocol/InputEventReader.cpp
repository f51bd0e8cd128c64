#include "protocol/InputEvent.h"
#include "protocol/JsonObjectReader.h"

namespace quillfern::protocol {

std::optional<InputEvent> readInputEvent(QByteArrayView bytes)
{
    const auto message = JsonObjectReader::fromBytes(bytes);
    if (!message)
        return std::nullopt;

    std::string_view typeName;
    if (!message->readRequired("type", typeName))
        return std::nullopt;
    const auto type = inputTypeFromName(typeName);
    if (!type)
        return std::nullopt;

    // Every present key is checked, whether or not this type uses it, so a
    // malformed message is rejected the same way whatever it asks for.
    InputEvent event;
    event.type = *type;
    if (!message->readOptional("dx", event.dx) || !message->readOptional("dy", event.dy)
        || !message->readOptional("char", event.text) || !message->readOptional("keyCode", event.keyCode)
        || !message->readOptional("level", event.level) || !message->readOptional("player", event.player)
        || !message->readOptional("position", event.position) || !message->readOptional("tile", event.tile))
        return std::nullopt;
    return event;
}

} // namespace quillfern::protocol
