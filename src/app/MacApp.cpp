#include "app/MacApp.h"

#include "peer/discovery/DefaultRoute.h"
#include "peer/discovery/MachineName.h"
#include "peer/discovery/NetworkInterfaces.h"
#include "platform/linux/display/DisplayPowerChoice.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QGuiApplication>

namespace quillfern::app {

namespace {

// The web remote on the address phones on the same network reach, looked up
// anew each time since the computer may have changed networks.
QString webRemoteAddress(quint16 port)
{
    const auto address = peer::primaryIpv4Address(peer::systemInterfaces(), peer::defaultRouteInterface());
    return address ? QStringLiteral("https://%1:%2/").arg(*address).arg(port) : QString();
}

peer::LinkServerConfig linkConfig(const MacApp::Settings &settings)
{
    peer::LinkServerConfig config;
    config.preferredPort = settings.preferredPort;
    config.identityPath = settings.identityPath;
    return config;
}

// The compositor that the presenter's dot is drawn on; none where the
// session is X11.
QByteArray presenterDisplay(const platform::SessionFacts &session)
{
    return platform::needsWaylandInput(session) ? session.waylandDisplay : QByteArray();
}

} // namespace

MacApp::MacApp(Settings settings)
    : m_settings(std::move(settings))
    , m_toolkitClipboard(*QGuiApplication::clipboard())
    , m_input(platform::createInputBackend(m_settings.session,
                                           {m_clock, m_toolkitClipboard, QDBusConnection::sessionBus()}))
    , m_displayPower(platform::display::createDisplayPower(m_settings.session, QDBusConnection::sessionBus()))
    , m_presenter(platform::presenter::createPresenterPointer(presenterDisplay(m_settings.session), m_input->events()))
    , m_logind(QDBusConnection::systemBus())
    , m_brightness(m_logind)
    , m_power(QDBusConnection::systemBus(), QDBusConnection::sessionBus())
    , m_mediaPlayers(QDBusConnection::sessionBus(), m_clock)
    , m_trustedPhones(
          peer::TrustedPhoneFile(m_settings.trustedPhonesPath, [] { return QDateTime::currentDateTime(); }),
          [this] { return m_link.certificateFingerprint(); }, [] { return QDateTime::currentDateTime(); })
    , m_tileFile(m_settings.shortcutTilesPath, [] { return QDateTime::currentDateTime(); })
    , m_link(linkConfig(m_settings), m_admission, m_prompt)
    , m_appDelegate({m_settings.cloudConfigurationPath, m_settings.version}, m_versionDocuments, *m_input, m_notifier,
                    l10n::MacLocalizationManager::shared())
    , m_autostart(m_settings.autostartFolder, m_settings.programPath)
{
}

bool MacApp::start(QString *error)
{
    if (!m_link.start(error)) {
        return false;
    }
    const peer::PeerListener::Identity identity{
        peer::machineName(),
        peer::primaryHardwareAddress(peer::systemInterfaces(), peer::defaultRouteInterface()),
    };
    const control::CommandServices services{m_input->events(),
                                            m_input->pointer(),
                                            m_input->layout(),
                                            m_volume,
                                            m_brightness,
                                            *m_displayPower,
                                            m_input->clipboard(),
                                            m_versionCheck,
                                            m_mediaPlayers,
                                            m_clock,
                                            m_power,
                                            m_links,
                                            *m_presenter,
                                            m_tiles};
    m_listener = std::make_unique<peer::PeerListener>(
        identity, m_link, m_advertiser, services, control::ShortcutProfile::linuxDesktop(m_settings.currentDesktop));
    m_versionCheck.replyThrough(*m_listener, *m_listener);
    QObject::connect(&m_trustedPhones, &peer::TrustedPhones::forgotten, m_listener.get(),
                     &peer::PeerListener::disconnectTrustedPhone);
    // Whoever sits at the desktop learns at once that a phone took control,
    // and which one, even with the panel closed.
    QObject::connect(
        m_listener.get(), &peer::PeerListener::phoneAdmitted, m_listener.get(), [this](const peer::PeerId &peer) {
            const auto &texts = l10n::MacLocalizationManager::shared();
            m_notifier.notify(texts.localizedString(QStringLiteral("status.connected")),
                              texts.localizedString(QStringLiteral("notification.admitted"),
                                                    QStringLiteral("%1 (%2)").arg(peer.displayName, peer.address)));
        });
    const ui::MenuBarScene::WebRemote webRemote{[port = m_link.port()] { return webRemoteAddress(port); },
                                                m_link.certificateFingerprint(), m_pairingCode};
    m_scene = std::make_unique<ui::MenuBarScene>(
        *m_listener, m_input->permission(), l10n::MacLocalizationManager::shared(), m_settings.version, webRemote,
        m_trustedPhones, m_autostart, m_settings.currentDesktop, m_tiles, m_input->layout());
    return true;
}

} // namespace quillfern::app
