#pragma once

#include "HandmadeClient.h"
#include "RunningApp.h"

#include <memory>
#include <optional>

namespace quillfern::abuse {

// A client that the user let in through the real prompt of `app`; nothing
// when it was not let in.
std::unique_ptr<HandmadeClient> approvedClient(e2e::RunningApp &app, const QByteArray &name,
                                               std::optional<int> receiveBufferBytes = std::nullopt);

} // namespace quillfern::abuse
