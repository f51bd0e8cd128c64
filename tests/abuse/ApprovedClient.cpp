#include "ApprovedClient.h"

#include "EventLoopWait.h"

namespace quillfern::abuse {

using namespace std::chrono_literals;

std::unique_ptr<HandmadeClient> approvedClient(e2e::RunningApp &app, const QByteArray &name,
                                               std::optional<int> receiveBufferBytes)
{
    auto client = std::make_unique<HandmadeClient>(app.port());
    client->connectToDesktop(receiveBufferBytes);
    if (!waitUntil([&] { return client->isEncrypted() || client->isClosed(); }, 10s) || !client->isEncrypted()) {
        return nullptr;
    }
    client->sendUpgrade(name);
    if (!app.pressOnPrompt(QStringLiteral("alt+a"), 20s)) {
        return nullptr;
    }
    if (!waitUntil([&] { return client->status().has_value() || client->isClosed(); }, 10s)
        || client->status() != 101) {
        return nullptr;
    }
    return client;
}

} // namespace quillfern::abuse
