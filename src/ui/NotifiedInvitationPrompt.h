#pragma once

#include "peer/InvitationPrompt.h"
#include "ui/InvitationDialogPrompt.h"
#include "ui/InvitationNotifications.h"

namespace quillfern::ui {

// The prompt window of each invitation, announced by a desktop notification
// whose actions decline or bring the window forward; the window alone lets
// a phone in.
class NotifiedInvitationPrompt : public peer::InvitationPrompt {
public:
    NotifiedInvitationPrompt(const QDBusConnection &bus, const l10n::MacLocalizationManager &texts,
                             const control::Clock &clock);
    // In the desktop's language, on the steady clock and the session bus.
    NotifiedInvitationPrompt();

    void ask(const peer::PeerId &peer, std::function<void(peer::PromptAnswer)> answer) override;
    void withdraw(quint64 peerId) override;

private:
    InvitationDialogPrompt m_windows;
    InvitationNotifications m_notifications;
};

} // namespace quillfern::ui
