#include "protocol/InputEvent.h"
#include "protocol/JsonObjectWriter.h"

namespace quillfern::protocol {

std::optional<QByteArray> writeInputEvent(const InputEvent &event)
{
    const auto typeName = inputTypeName(event.type);
    if (typeName.empty())
        return std::nullopt;

    JsonObjectWriter json;
    json.add("type", typeName);
    json.addIfPresent("dx", event.dx);
    json.addIfPresent("dy", event.dy);
    json.addIfPresent("char", event.text);
    json.addIfPresent("keyCode", event.keyCode);
    json.addIfPresent("level", event.level);
    json.addIfPresent("player", event.player);
    json.addIfPresent("position", event.position);
    json.addIfPresent("tile", event.tile);
    return std::move(json).finish();
}

} // namespace quillfern::protocol
