#pragma once

#include "control/Clock.h"
#include "peer/InvitationPrompt.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <map>

class QDialog;

namespace quillfern::l10n {
class MacLocalizationManager;
}

namespace quillfern::ui {

// Asks at the desktop, one small window per phone that wants to join.
// A phone gets in only by a deliberate act on its own window: a click on
// Allow, or Allow's Alt shortcut, once the window has been the active one
// for a moment. Keys typed for something else never let a phone in: the
// window comes up without taking the keyboard, bare letters do nothing,
// and Enter, Space and Escape decline. The "always" box, off in every new
// window and out of the keyboard's reach but for its Alt shortcut, makes
// Allow trust the phone for good.
class InvitationDialogPrompt : public QObject, public peer::InvitationPrompt {
    Q_OBJECT

public:
    // How long a window must have been showing, and active, before Allow
    // counts: a click or a key meant for what was there before lands on a
    // window the user has not read yet.
    static constexpr std::chrono::milliseconds allowDelay{1000};

    InvitationDialogPrompt(const l10n::MacLocalizationManager &texts, const control::Clock &clock,
                           QObject *parent = nullptr);
    // In the desktop's language, on the steady clock.
    explicit InvitationDialogPrompt(QObject *parent = nullptr);
    ~InvitationDialogPrompt() override;

    void ask(const peer::PeerId &peer, std::function<void(peer::PromptAnswer)> answer) override;
    void withdraw(quint64 peerId) override;
    // As Decline in the phone's window.
    void decline(quint64 peerId);
    // Puts the phone's window in front with the keyboard, with the
    // desktop's leave to do so where one was handed over.
    void bringForward(quint64 peerId, const QString &activationToken);

private:
    const l10n::MacLocalizationManager &m_texts;
    const control::Clock &m_clock;
    std::map<quint64, QPointer<QDialog>> m_open;
};

} // namespace quillfern::ui
