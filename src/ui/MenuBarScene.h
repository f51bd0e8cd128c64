#pragma once

#include "ui/AutostartSwitch.h"
#include "ui/InputPermissionProbe.h"
#include "ui/LocalizedTexts.h"
#include "ui/PanelActions.h"
#include "ui/PanelWindow.h"
#include "ui/ShortcutTileEditor.h"
#include "ui/StatusTray.h"

#include <QString>

#include <functional>

namespace quillfern::ui {

// All the user sees of the running application: the tray icon and the panel
// it opens, both following the one listener.
class MenuBarScene {
public:
    // Where phones open the web remote, for the panel's code.
    struct WebRemote {
        // The page's address, or empty without a network; asked each time
        // the panel opens.
        std::function<QString()> address;
        QString certificateFingerprint;
        // Put in the code while the panel shows it.
        peer::PairingCode &pairingCode;
    };

    MenuBarScene(peer::PeerListener &listener, control::InputPermission &permission,
                 const l10n::MacLocalizationManager &texts, const QString &version, const WebRemote &webRemote,
                 peer::TrustedPhones &trustedPhones, const platform::AutostartEntry &autostart,
                 const QString &currentDesktop, control::ShortcutTiles &tiles, control::KeyboardLayout &layout);

    // False when the desktop has no tray to show the icon in; the panel is
    // then a window on the screen.
    bool show() { return m_tray.show(); }
    // As a later launch asks: with the launcher's activation token, if any.
    void openPanel(const QString &activationToken) { m_tray.openPanel(activationToken); }
    PanelActions &actions() { return m_actions; }
    StatusTray &tray() { return m_tray; }

private:
    LocalizedTexts m_texts;
    InputPermissionProbe m_permission;
    PanelActions m_actions;
    AutostartSwitch m_autostart;
    ShortcutTileEditor m_tiles;
    PanelWindow m_panel;
    StatusTray m_tray;
};

} // namespace quillfern::ui
