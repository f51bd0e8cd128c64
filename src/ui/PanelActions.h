#pragma once

#include "l10n/MacLocalizationManager.h"

#include <QObject>

namespace quillfern::ui {

// What the panel's rows and its card do when clicked.
class PanelActions : public QObject {
    Q_OBJECT

public:
    explicit PanelActions(const l10n::MacLocalizationManager &texts, QObject *parent = nullptr);

    // Opens the help pages in the user's language with the desktop's browser.
    Q_INVOKABLE void openHelp() const;
    // Opens the help page that explains how to let Quillfern inject input.
    Q_INVOKABLE void openPermissionHelp() const;
    // Ends the application at once; a connected phone simply loses the link.
    Q_INVOKABLE void quit();

    // The help page's section on input permission.
    QUrl permissionHelpURL() const;

signals:
    void quitRequested();

private:
    const l10n::MacLocalizationManager &m_texts;
};

} // namespace quillfern::ui
