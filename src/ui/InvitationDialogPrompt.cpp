#include "ui/InvitationDialogPrompt.h"

#include "l10n/MacLocalizationManager.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

namespace quillfern::ui {

InvitationDialogPrompt::~InvitationDialogPrompt()
{
    for (auto &[id, box] : m_open) {
        if (box) {
            box->disconnect(this);
            delete box;
        }
    }
}

void InvitationDialogPrompt::ask(const peer::PeerId &peer, std::function<void(bool accepted)> answer)
{
    const auto &texts = l10n::MacLocalizationManager::shared();
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Quillfern"),
                                texts.localizedString(QStringLiteral("invitation.question"), peer.displayName));
    // The name is chosen by the phone: shown as plain text, it cannot format
    // or link anything.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(texts.localizedString(QStringLiteral("invitation.detail"), peer.address));
    QPushButton *allow = box->addButton(texts.localizedString(QStringLiteral("invitation.allow")), QMessageBox::AcceptRole);
    QPushButton *decline =
        box->addButton(texts.localizedString(QStringLiteral("invitation.decline")), QMessageBox::RejectRole);
    box->setDefaultButton(decline);
    box->setEscapeButton(decline);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowFlag(Qt::WindowStaysOnTopHint);
    box->setModal(false);

    const quint64 id = peer.id;
    m_open[id] = box;
    connect(box, &QMessageBox::finished, this, [this, id, box, allow, answer = std::move(answer)] {
        m_open.erase(id);
        answer(box->clickedButton() == allow);
    });
    box->show();
    box->raise();
    box->activateWindow();
}

void InvitationDialogPrompt::withdraw(quint64 peerId)
{
    const auto found = m_open.find(peerId);
    if (found == m_open.end()) {
        return;
    }
    QPointer<QMessageBox> box = found->second;
    m_open.erase(found);
    if (box) {
        box->disconnect(this);
        box->close();
    }
}

} // namespace quillfern::ui
