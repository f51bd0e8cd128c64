#include "protocol/JsonObjectWriter.h"
#include "protocol/PeerResponse.h"

namespace quillfern::protocol {

std::optional<QByteArray> writePeerResponse(const PeerResponse &response)
{
    JsonObjectWriter json;
    json.add("action", response.action);
    json.add("success", response.success);
    json.addIfPresent("volumeLevel", response.volumeLevel);
    json.addIfPresent("brightnessLevel", response.brightnessLevel);
    json.addIfPresent("storeURL", response.storeURL);
    json.addIfPresent("credential", response.credential);
    json.addIfPresent("reason", response.reason);
    json.addIfPresent("confirmation", response.confirmation);
    json.addIfPresent("offered", response.offered);
    json.addIfPresent("superKey", response.superKey);
    json.addIfPresent("tiles", response.tiles);
    return std::move(json).finish();
}

} // namespace quillfern::protocol
