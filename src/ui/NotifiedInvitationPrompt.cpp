#include "ui/NotifiedInvitationPrompt.h"

#include "l10n/MacLocalizationManager.h"

namespace quillfern::ui {

namespace {

const control::SteadyClock steadyClock;

} // namespace

NotifiedInvitationPrompt::NotifiedInvitationPrompt(const QDBusConnection &bus,
                                                   const l10n::MacLocalizationManager &texts,
                                                   const control::Clock &clock)
    : m_windows(texts, clock)
    , m_notifications(bus, texts)
{
    QObject::connect(&m_notifications, &InvitationNotifications::declineChosen, &m_windows,
                     [this](quint64 peerId) { m_windows.decline(peerId); });
    QObject::connect(&m_notifications, &InvitationNotifications::reviewChosen, &m_windows,
                     [this](quint64 peerId, const QString &token) { m_windows.bringForward(peerId, token); });
}

NotifiedInvitationPrompt::NotifiedInvitationPrompt()
    : NotifiedInvitationPrompt(QDBusConnection::sessionBus(), l10n::MacLocalizationManager::shared(), steadyClock)
{
}

void NotifiedInvitationPrompt::ask(const peer::PeerId &peer, std::function<void(peer::PromptAnswer)> answer)
{
    const quint64 peerId = peer.id;
    m_windows.ask(peer, [this, peerId, answer = std::move(answer)](peer::PromptAnswer given) {
        m_notifications.withdraw(peerId);
        answer(given);
    });
    m_notifications.raise(peer);
}

void NotifiedInvitationPrompt::withdraw(quint64 peerId)
{
    m_windows.withdraw(peerId);
    m_notifications.withdraw(peerId);
}

} // namespace quillfern::ui
