#include "protocol/JsonObjectReader.h"
#include "protocol/PeerResponse.h"

namespace quillfern::protocol {

std::optional<PeerResponse> readPeerResponse(QByteArrayView bytes)
{
    const auto message = JsonObjectReader::fromBytes(bytes);
    if (!message)
        return std::nullopt;

    PeerResponse response;
    if (!message->readRequired("action", response.action) || !message->readRequired("success", response.success)
        || !message->readOptional("volumeLevel", response.volumeLevel)
        || !message->readOptional("brightnessLevel", response.brightnessLevel)
        || !message->readOptional("storeURL", response.storeURL)
        || !message->readOptional("credential", response.credential)
        || !message->readOptional("reason", response.reason)
        || !message->readOptional("confirmation", response.confirmation)
        || !message->readOptional("offered", response.offered) || !message->readOptional("superKey", response.superKey)
        || !message->readOptional("tiles", response.tiles))
        return std::nullopt;
    return response;
}

} // namespace quillfern::protocol
