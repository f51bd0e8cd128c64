#pragma once

#include "protocol/PeerResponse.h"

namespace quillfern::control {

// Fire-and-forget delivery of a reply to every connected phone.
class ResponseSender {
public:
    virtual ~ResponseSender() = default;
    virtual void sendResponse(const protocol::PeerResponse &response) = 0;
};

} // namespace quillfern::control
