#include "ui/StatusTray.h"

#include "peer/PeerListener.h"
#include "ui/MenuBarIcon.h"
#include "ui/PanelWindow.h"

#include <QGuiApplication>

namespace quillfern::ui {

namespace {

// On X11 Qt also embeds the icon in a tray of the older kind, and does so
// by itself when such a tray starts later; elsewhere only a StatusNotifier
// host shows it.
bool toolkitJoinsLateTrays()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

StatusTray::StatusTray(peer::PeerListener &listener, PanelWindow &panel, QString trayAdvice, QObject *parent)
    : QObject(parent)
    , m_listener(listener)
    , m_panel(panel)
    , m_trayAdvice(std::move(trayAdvice))
    , m_hosts(QDBusConnection::sessionBus())
{
    connect(&m_listener, &peer::PeerListener::connectedPeerChanged, this, &StatusTray::refreshIcon);
    // A switch between light and dark themes changes the faint glyphs' colour.
    qApp->installEventFilter(this);
}

bool StatusTray::show()
{
    // Qt decides at the first icon whether the session has a D-Bus tray and
    // never asks again: an icon made before the tray is up would stay
    // unseen on Wayland, so there it waits for the tray.
    if (m_hosts.present() || toolkitJoinsLateTrays()) {
        makeIcon();
    }
    if (!m_icon) {
        connect(&m_hosts, &StatusNotifierHostWatch::appeared, this, [this] {
            if (!m_icon) {
                makeIcon();
                emit iconAppeared();
            }
        });
    }
    if (iconShown()) {
        return true;
    }
    m_panel.showAsWindow(m_trayAdvice);
    return false;
}

void StatusTray::openPanel(const QString &activationToken)
{
    if (iconShown()) {
        m_panel.showAt(m_icon->geometry(), activationToken);
    } else {
        m_panel.showAsWindow(m_trayAdvice, activationToken);
    }
}

bool StatusTray::iconShown() const
{
    return m_icon && QSystemTrayIcon::isSystemTrayAvailable();
}

bool StatusTray::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        refreshIcon();
    }
    return QObject::eventFilter(watched, event);
}

void StatusTray::makeIcon()
{
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setToolTip(QStringLiteral("Quillfern"));
    refreshIcon();
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) {
            m_panel.toggleAt(m_icon->geometry());
        }
    });
    m_icon->show();
}

void StatusTray::refreshIcon()
{
    if (m_icon) {
        m_icon->setIcon(MenuBarIcon::icon(m_listener.connectedPeer().has_value(), QGuiApplication::palette()));
    }
}

} // namespace quillfern::ui
