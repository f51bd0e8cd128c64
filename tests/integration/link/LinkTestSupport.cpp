#include "LinkTestSupport.h"

namespace quillfern::peer::testing {

std::vector<std::string> asJson(const std::vector<protocol::InputEvent> &events)
{
    std::vector<std::string> json;
    // An event that cannot be written still takes its place as "unwritable", so it shows as a
    // mismatch and does not shorten the list.
    for (const auto &event : events)
        json.push_back(protocol::writeInputEvent(event).value_or("unwritable").toStdString());
    return json;
}

void ScriptedPrompt::ask(const PeerId &peer, std::function<void(PromptAnswer)> answer)
{
    // Recorded before answering, so the entry exists whatever the answer sets off. `reply` is read
    // at each call, which lets a test change it between clients.
    asked.push_back(peer);
    switch (reply) {
    case Reply::accept:
        answer(PromptAnswer::allowOnce);
        break;
    case Reply::acceptAlways:
        answer(PromptAnswer::allowAlways);
        break;
    case Reply::decline:
        answer(PromptAnswer::decline);
        break;
    case Reply::never:
        m_waiting.insert(peer.id, std::move(answer));
        break;
    }
}

void ScriptedPrompt::withdraw(quint64 peerId)
{
    // As the desktop's prompts do: only a prompt on show can go away.
    if (m_waiting.remove(peerId))
        withdrawn.push_back(peerId);
}

void ScriptedPrompt::answer(quint64 peerId, PromptAnswer answer)
{
    // take() removes the callback before it is called, so an invitation can be answered once. An
    // unknown id gives an empty function, which the assertion catches.
    const auto waiting = m_waiting.take(peerId);
    ASSERT_TRUE(waiting) << "no invitation " << peerId << " is waiting";
    waiting(answer);
}

void LinkFixture::startLink(const LinkLimits &limits, quint16 preferredPort)
{
    ASSERT_TRUE(folder.isValid());
    LinkServerConfig config;
    config.preferredPort = preferredPort;
    config.identityPath = folder.filePath(QStringLiteral("identity.pem"));
    config.limits = limits;
    // The fingerprint callback reads `server`, which is created only further down, so it must not
    // be called before then.
    trustedPhones = std::make_unique<TrustedPhones>(
        TrustedPhoneFile(folder.filePath(QStringLiteral("trusted-phones.json")),
                         [] { return QDateTime::currentDateTime(); }),
        [this] { return server->certificateFingerprint(); }, [] { return QDateTime::currentDateTime(); });
    admission = std::make_unique<TrustAdmission>(pairingCode, *trustedPhones);
    server = std::make_unique<LinkServer>(config, *admission, prompt);
    // Connected before start(), so that no early state or event is missed.
    QObject::connect(server.get(), &LinkServer::sessionStateChanged,
                     [this](const PeerId &peer, SessionState state) { states.emplace_back(peer, state); });
    QObject::connect(server.get(), &LinkServer::eventReceived,
                     [this](const protocol::InputEvent &event) { events.push_back(event); });
    QString error;
    ASSERT_TRUE(server->start(&error)) << error.toStdString();
    ASSERT_NE(server->port(), 0);
}

// Limits not named here keep their defaults. The silence limit allows for five ping intervals of 1
// s.
LinkLimits LinkFixture::shortLimits()
{
    LinkLimits limits;
    limits.requestTimeout = 2s;
    limits.invitationTimeout = 10s;
    limits.pingInterval = 1s;
    limits.silenceTimeout = 5s;
    return limits;
}

QStringList LinkFixture::runClient(const QString &script, QStringList arguments)
{
    return launchClient(script, std::move(arguments))->finish();
}

std::unique_ptr<ClientProcess> LinkFixture::launchClient(const QString &script, QStringList arguments)
{
    arguments << QStringLiteral("--port") << portArgument();
    return std::make_unique<ClientProcess>(script, arguments);
}

std::vector<SessionState> LinkFixture::statesOf(quint64 peerId) const
{
    std::vector<SessionState> result;
    for (const auto &[peer, state] : states) {
        if (peer.id == peerId)
            result.push_back(state);
    }
    return result;
}

void LinkFixture::floodOneLinkWithReplies()
{
    const QByteArray reply = R"({"action":"mediaState","success":true,"padding":")" + QByteArray(1000, 'x') + R"("})";
    // Ends as soon as a third state is recorded, or after 60000 replies, about 63 MB, if the link
    // is never cut. The condition below that is never true makes waitUntil last its full 1 ms, at
    // 0, 200, 400 and so on, 300 times at most.
    for (int sent = 0; sent < 60000 && states.size() == 2; ++sent) {
        server->send(reply);
        // The link's thread gets its turn to write, and to notice.
        if (sent % 200 == 0)
            waitUntil([] { return false; }, 1ms);
    }
}

} // namespace quillfern::peer::testing
