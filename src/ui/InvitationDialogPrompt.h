#pragma once

#include "peer/InvitationPrompt.h"

#include <QObject>
#include <QPointer>

#include <map>

class QMessageBox;

namespace quillfern::ui {

// Asks at the desktop, one small window per phone that wants to join.
// Declining is the default, so a stray Enter never lets a phone in.
class InvitationDialogPrompt : public QObject, public peer::InvitationPrompt {
    Q_OBJECT

public:
    using QObject::QObject;
    ~InvitationDialogPrompt() override;

    void ask(const peer::PeerId &peer, std::function<void(bool accepted)> answer) override;
    void withdraw(quint64 peerId) override;

private:
    std::map<quint64, QPointer<QMessageBox>> m_open;
};

} // namespace quillfern::ui
