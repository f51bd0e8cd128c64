#pragma once

#include "l10n/MacLocalizationManager.h"

#include <QUrl>

#include <optional>

namespace quillfern::ui {

// Tells the user that this build is too old to go on, offers the store page,
// and ends the application whichever button is chosen. Blocks the GUI
// thread while it is up.
void showUpdateRequiredAlert(const l10n::MacLocalizationManager &texts, const std::optional<QUrl> &storeAddress);

} // namespace quillfern::ui
