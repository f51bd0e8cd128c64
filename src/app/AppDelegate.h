#pragma once

#include "l10n/MacLocalizationManager.h"
#include "platform/linux/input/InputBackend.h"
#include "ui/DesktopNotifier.h"
#include "version/FirestoreDocumentSource.h"

namespace quillfern::app {

// The work that runs once, when the application has finished starting.
class AppDelegate {
public:
    struct Launch {
        // The cloud project that holds the minimum versions.
        QString cloudConfigurationPath;
        // This build's version, held against the minimum.
        QString appVersion;
    };

    AppDelegate(Launch launch, version::FirestoreDocumentSource &documents, platform::InputBackend &input,
                const ui::DesktopNotifier &notifier, const l10n::MacLocalizationManager &texts);

    // Configures the version documents, says which way input goes, then
    // checks this build against the minimum version, in that order.
    void applicationDidFinishLaunching();

private:
    // Standard error always says which way input goes, so that a report
    // from any desktop starts with it. No desktop lets a program grant itself
    // input injection, so while it cannot inject the user is also told once
    // what to allow; the panel's card keeps checking.
    void reportInput();
    // A build older than the minimum shows the update alert, which ends the
    // application.
    void checkMacVersion();

    const Launch m_launch;
    version::FirestoreDocumentSource &m_documents;
    platform::InputBackend &m_input;
    const ui::DesktopNotifier &m_notifier;
    const l10n::MacLocalizationManager &m_texts;
};

} // namespace quillfern::app
