#include "ui/InvitationDialogPrompt.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

namespace quillfern::ui {
namespace {

QMessageBox *promptShowing(const QString &address)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (box && box->isVisible() && box->informativeText().contains(address)) {
            return box;
        }
    }
    return nullptr;
}

// Any device can take any name, markup included, and the name of a phone
// the user already let in. The prompt must show the name inert and the
// address that tells the devices apart.
TEST(InvitationDialogPrompt, ShowsTheChosenNameAsPlainTextBesideTheAddress)
{
    const peer::PeerId peers[] = {
        {1, QStringLiteral("<b>Anna</b> <a href=\"https://quillfern.invalid\">phone</a>"), QStringLiteral("192.168.1.20")},
        {2, QStringLiteral("Anna's phone"), QStringLiteral("192.168.1.21")},
        {3, QStringLiteral("Anna's phone"), QStringLiteral("fe80::1")},
    };
    InvitationDialogPrompt prompt;
    for (const peer::PeerId &peer : peers) {
        prompt.ask(peer, [](bool) {});
    }

    for (const peer::PeerId &peer : peers) {
        QMessageBox *box = promptShowing(peer.address);
        ASSERT_NE(box, nullptr) << peer.address.toStdString();
        // The window's title is the application's, whatever the phone says.
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Quillfern"));
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_TRUE(label->text().contains(peer.displayName)) << label->text().toStdString();
    }
    for (const peer::PeerId &peer : peers) {
        prompt.withdraw(peer.id);
    }
}

} // namespace
} // namespace quillfern::ui
