#include "ui/MenuBarScene.h"

#include "peer/PeerListener.h"
#include "ui/TrayAdvice.h"

namespace quillfern::ui {

MenuBarScene::MenuBarScene(peer::PeerListener &listener, control::InputPermission &permission,
                           const l10n::MacLocalizationManager &texts, const QString &version,
                           const WebRemote &webRemote, peer::TrustedPhones &trustedPhones,
                           const platform::AutostartEntry &autostart, const QString &currentDesktop,
                           control::ShortcutTiles &tiles, control::KeyboardLayout &layout)
    : m_texts(texts)
    , m_permission(permission)
    , m_actions(texts)
    , m_autostart(autostart)
    , m_tiles(tiles, layout)
    , m_panel({&listener, &m_texts, &m_permission, &m_actions, version, webRemote.address,
               webRemote.certificateFingerprint, &webRemote.pairingCode, &trustedPhones, &m_autostart, &m_tiles})
    , m_tray(listener, m_panel, trayAdvice(texts, currentDesktop))
{
}

} // namespace quillfern::ui
