#pragma once

#include "PhoneClient.h"
#include "RequireFacility.h"
#include "WaitUntil.h"
#include "peer/InvitationPrompt.h"
#include "peer/link/LinkServer.h"
#include "peer/trust/TrustAdmission.h"
#include "protocol/InputEvent.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillfern::peer::testing {

using quillfern::testing::ClientProcess;
using quillfern::testing::rawClientScript;
using quillfern::testing::waitUntil;
using quillfern::testing::wsClientScript;

using namespace std::chrono_literals;

// The lines of one level that the link logs, kept while the object lives;
// they still reach the handler that was there before. Debug lines are
// switched on for the link while it lives.
class LinkLogLines {
public:
    explicit LinkLogLines(QtMsgType type)
        : m_type(type)
    {
        s_current = this;
        if (type == QtDebugMsg)
            QLoggingCategory::setFilterRules(QStringLiteral("quillfern.link.debug=true"));
        m_previous = qInstallMessageHandler(&LinkLogLines::handle);
    }
    ~LinkLogLines()
    {
        qInstallMessageHandler(m_previous);
        if (m_type == QtDebugMsg)
            QLoggingCategory::setFilterRules(QString());
        s_current = nullptr;
    }

    LinkLogLines(const LinkLogLines &) = delete;
    LinkLogLines &operator=(const LinkLogLines &) = delete;

    bool any() const { return !lines().isEmpty(); }
    QStringList lines() const
    {
        const std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == s_current->m_type && qstrcmp(context.category, "quillfern.link") == 0) {
            const std::lock_guard lock(s_current->m_mutex);
            s_current->m_lines << message;
        }
        s_current->m_previous(type, context, message);
    }

    static inline LinkLogLines *s_current = nullptr;
    const QtMsgType m_type;
    QtMessageHandler m_previous = nullptr;
    mutable std::mutex m_mutex;
    QStringList m_lines;
};

// The events as the phone would have written them, to compare in order.
std::vector<std::string> asJson(const std::vector<protocol::InputEvent> &events);

// Stands in for the desktop's prompt: answers as told and records what the
// link asked of it.
class ScriptedPrompt : public InvitationPrompt {
public:
    enum class Reply { accept, acceptAlways, decline, never };

    void ask(const PeerId &peer, std::function<void(PromptAnswer)> answer) override;
    void withdraw(quint64 peerId) override;

    // Answers an invitation that was left waiting.
    void answer(quint64 peerId, PromptAnswer answer);

    Reply reply = Reply::accept;
    std::vector<PeerId> asked;
    std::vector<quint64> withdrawn;

private:
    QHash<quint64, std::function<void(PromptAnswer)>> m_waiting;
};

// A link in this process with short timeouts, an identity in a private
// folder and a prompt the test scripts.
class LinkFixture : public ::testing::Test {
protected:
    // Starts the link with `limits` at `preferredPort` (0: any free one);
    // fails the test if it cannot.
    void startLink(const LinkLimits &limits = shortLimits(), quint16 preferredPort = 0);
    static LinkLimits shortLimits();

    QStringList runClient(const QString &script, QStringList arguments);
    std::unique_ptr<ClientProcess> launchClient(const QString &script, QStringList arguments);
    QString portArgument() const { return QString::number(server->port()); }

    std::vector<SessionState> statesOf(quint64 peerId) const;
    // Sends replies of 1 KB, far more than the kernel buffers of both ends
    // hold, for as long as the one link in `states` is connected.
    void floodOneLinkWithReplies();

    QTemporaryDir folder;
    ScriptedPrompt prompt;
    control::SteadyClock clock;
    PairingCode pairingCode{clock};
    std::unique_ptr<TrustedPhones> trustedPhones;
    std::unique_ptr<TrustAdmission> admission;
    std::unique_ptr<LinkServer> server;
    std::vector<std::pair<PeerId, SessionState>> states;
    std::vector<protocol::InputEvent> events;
};

} // namespace quillfern::peer::testing
