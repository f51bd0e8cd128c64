#include "ui/InvitationDialogPrompt.h"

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
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("Quillfern"),
                                tr("Allow \u201c%1\u201d to control this computer?").arg(peer.displayName));
    // The name is chosen by the phone: shown as plain text, it cannot format
    // or link anything.
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(tr("The request comes from the network address %1. Any device can take any name, so "
                               "allow it only if you are expecting this phone.")
                                .arg(peer.address));
    QPushButton *allow = box->addButton(tr("&Allow"), QMessageBox::AcceptRole);
    QPushButton *decline = box->addButton(tr("&Decline"), QMessageBox::RejectRole);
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
