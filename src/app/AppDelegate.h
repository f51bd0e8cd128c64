#pragma once

#include "control/InputPermission.h"
#include "l10n/MacLocalizationManager.h"
#include "ui/DesktopNotifier.h"

namespace quillfern::app {

// The work that runs once, when the application has finished starting.
class AppDelegate {
public:
    AppDelegate(const control::InputPermission &permission, const ui::DesktopNotifier &notifier,
                const l10n::MacLocalizationManager &texts);

    void applicationDidFinishLaunching();

private:
    // No desktop lets a program grant itself input injection, so the user is
    // told once what to allow; the panel's card keeps checking.
    void askForInputPermission();

    const control::InputPermission &m_permission;
    const ui::DesktopNotifier &m_notifier;
    const l10n::MacLocalizationManager &m_texts;
};

} // namespace quillfern::app
