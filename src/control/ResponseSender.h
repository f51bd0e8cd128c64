#pragma once

#include "control/PhoneId.h"
#include "protocol/PeerResponse.h"

#include <QByteArray>

namespace quillfern::control {

// Fire-and-forget delivery of replies.
class ResponseSender {
public:
    virtual ~ResponseSender() = default;
    // To every connected phone.
    virtual void sendResponse(const protocol::PeerResponse &response) = 0;
    // To one phone alone, as it is; dropped when that phone is gone.
    virtual void sendToPhone(PhoneId phone, const QByteArray &message) = 0;
};

} // namespace quillfern::control
