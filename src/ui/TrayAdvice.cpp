#include "ui/TrayAdvice.h"

#include "l10n/MacLocalizationManager.h"

#include <QStringList>

namespace quillfern::ui {

QString trayAdvice(const l10n::MacLocalizationManager &texts, const QString &currentDesktop)
{
    const QStringList desktops = currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // GNOME shows tray icons only through an extension; Plasma has a tray
    // widget that a user may have taken off the panel.
    if (desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive)) {
        return texts.localizedString(QStringLiteral("tray.advice.gnome"));
    }
    if (desktops.contains(QStringLiteral("KDE"), Qt::CaseInsensitive)) {
        return texts.localizedString(QStringLiteral("tray.advice.plasma"));
    }
    return texts.localizedString(QStringLiteral("tray.advice.other"));
}

} // namespace quillfern::ui
