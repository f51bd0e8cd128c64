#include "ui/PanelActions.h"

#include <QDesktopServices>

namespace quillfern::ui {

PanelActions::PanelActions(const l10n::MacLocalizationManager &texts, QObject *parent)
    : QObject(parent)
    , m_texts(texts)
{
}

// A desktop without a URL handler simply does nothing visible: there is no
// one to tell but the user, who sees that nothing opened.
void PanelActions::openHelp() const
{
    QDesktopServices::openUrl(m_texts.helpURL());
}

void PanelActions::openPermissionHelp() const
{
    QDesktopServices::openUrl(permissionHelpURL());
}

void PanelActions::quit()
{
    emit quitRequested();
}

QUrl PanelActions::permissionHelpURL() const
{
    QUrl address = m_texts.helpURL();
    address.setFragment(QStringLiteral("input-permission"));
    return address;
}

} // namespace quillfern::ui
