#include "ui/UpdateRequiredAlert.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPushButton>

namespace quillfern::ui {

void showUpdateRequiredAlert(const l10n::MacLocalizationManager &texts, const std::optional<QUrl> &storeAddress)
{
    QMessageBox alert(QMessageBox::Critical, QStringLiteral("Quillfern"),
                      texts.localizedString(QStringLiteral("update.title")));
    alert.setInformativeText(texts.localizedString(QStringLiteral("update.body")));
    QPushButton *update =
        alert.addButton(texts.localizedString(QStringLiteral("update.action")), QMessageBox::AcceptRole);
    QPushButton *quit = alert.addButton(texts.localizedString(QStringLiteral("update.quit")), QMessageBox::RejectRole);
    alert.setDefaultButton(update);
    // Closing the alert any other way is quitting too.
    alert.setEscapeButton(quit);
    alert.exec();
    if (alert.clickedButton() == update && storeAddress) {
        QDesktopServices::openUrl(*storeAddress);
    }
    QCoreApplication::quit();
}

} // namespace quillfern::ui
