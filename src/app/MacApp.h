#pragma once

#include "app/AppDelegate.h"
#include "control/Clock.h"
#include "peer/PeerListener.h"
#include "peer/discovery/AvahiAdvertiser.h"
#include "peer/link/LinkServer.h"
#include "peer/trust/TrustAdmission.h"
#include "platform/linux/autostart/AutostartEntry.h"
#include "platform/linux/backlight/BacklightBrightness.h"
#include "platform/linux/backlight/LogindBacklight.h"
#include "platform/linux/clipboard/QtClipboard.h"
#include "platform/linux/input/InputBackend.h"
#include "platform/linux/links/DesktopLinkOpener.h"
#include "platform/linux/mpris/MprisPlayers.h"
#include "platform/linux/power/DesktopSessionPower.h"
#include "platform/linux/presenter/PresenterPointerFactory.h"
#include "platform/linux/pulse/PulseOutputVolume.h"
#include "platform/linux/session/SessionFacts.h"
#include "storage/ShortcutTileFile.h"
#include "ui/DesktopNotifier.h"
#include "ui/MenuBarScene.h"
#include "ui/NotifiedInvitationPrompt.h"
#include "version/FirestoreDocumentSource.h"
#include "version/PhoneUpdateNotice.h"
#include "version/RecentVersionDocument.h"

#include <QString>

#include <memory>

namespace quillfern::app {

// Everything the running application is made of, built once at start and
// kept for the life of the process.
class MacApp {
public:
    struct Settings {
        // Where the link keeps its TLS identity.
        QString identityPath;
        // Where the phones the user trusts for good are listed.
        QString trustedPhonesPath;
        // Where the user's own shortcut tiles are kept.
        QString shortcutTilesPath;
        quint16 preferredPort = 47913;
        QString currentDesktop;
        // Shown in the panel's badge and held against the minimum version.
        QString version;
        // The cloud project that holds the minimum versions.
        QString cloudConfigurationPath;
        // What the session offers, which decides how input, display power
        // and the presenter's dot reach it.
        platform::SessionFacts session;
        // The user's autostart folder, and the program its entry starts.
        QString autostartFolder;
        QString programPath;
    };

    explicit MacApp(Settings settings);

    // Starts the link and builds the tray icon and its panel; false with a
    // reason the user can act on when it cannot listen.
    bool start(QString *error);

    peer::PeerListener &listener() { return *m_listener; }
    const peer::LinkServer &link() const { return m_link; }
    peer::PairingCode &pairingCode() { return m_pairingCode; }
    peer::TrustedPhones &trustedPhones() { return m_trustedPhones; }
    control::ShortcutTiles &shortcutTiles() { return m_tiles; }
    ui::MenuBarScene &scene() { return *m_scene; }
    AppDelegate &appDelegate() { return m_appDelegate; }

private:
    const Settings m_settings;
    // Every decision that depends on time reads it here.
    control::SteadyClock m_clock;
    platform::clipboard::QtClipboard m_toolkitClipboard;
    const std::unique_ptr<platform::InputBackend> m_input;
    const std::unique_ptr<control::DisplayPower> m_displayPower;
    const std::unique_ptr<control::PresenterPointer> m_presenter;
    platform::pulse::PulseOutputVolume m_volume;
    platform::backlight::LogindBacklight m_logind;
    platform::backlight::BacklightBrightness m_brightness;
    platform::power::DesktopSessionPower m_power;
    platform::links::DesktopLinkOpener m_links;
    platform::mpris::MprisPlayers m_mediaPlayers;
    // Without a project until the launch work configures it.
    version::FirestoreDocumentSource m_versionDocuments{version::CloudConfiguration{}};
    // Phones report their version as often as they like; the document is
    // fetched for them at most once a minute.
    version::RecentVersionDocument m_recentVersionDocument{m_versionDocuments, m_clock};
    version::PhoneUpdateNotice m_versionCheck{m_recentVersionDocument};
    peer::PairingCode m_pairingCode{m_clock};
    peer::TrustedPhones m_trustedPhones;
    storage::ShortcutTileFile m_tileFile;
    control::ShortcutTiles m_tiles{m_tileFile};
    peer::TrustAdmission m_admission{m_pairingCode, m_trustedPhones};
    ui::NotifiedInvitationPrompt m_prompt;
    peer::LinkServer m_link;
    peer::AvahiAdvertiser m_advertiser;
    ui::DesktopNotifier m_notifier;
    AppDelegate m_appDelegate;
    std::unique_ptr<peer::PeerListener> m_listener;
    platform::AutostartEntry m_autostart;
    std::unique_ptr<ui::MenuBarScene> m_scene;
};

} // namespace quillfern::app
