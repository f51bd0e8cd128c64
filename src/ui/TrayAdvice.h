#pragma once

#include <QString>

namespace quillfern::l10n {
class MacLocalizationManager;
}

namespace quillfern::ui {

// How to get a tray icon on the desktop that XDG_CURRENT_DESKTOP names
// (a colon-separated list such as "ubuntu:GNOME"), in the user's language.
QString trayAdvice(const l10n::MacLocalizationManager &texts, const QString &currentDesktop);

} // namespace quillfern::ui
