#pragma once

#include "protocol/PeerResponse.h"

#include <QByteArray>

#include <cstdint>

namespace quillfern::control {

// Names one connected phone, as its link does.
using PhoneId = std::uint64_t;
// Links number their phones from 1.
inline constexpr PhoneId noPhone = 0;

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
