#include "ui/StatusTray.h"

#include "peer/PeerListener.h"
#include "ui/MenuBarIcon.h"
#include "ui/PanelWindow.h"

#include <QGuiApplication>

namespace quillfern::ui {

StatusTray::StatusTray(peer::PeerListener &listener, PanelWindow &panel, QObject *parent)
    : QObject(parent)
    , m_listener(listener)
    , m_panel(panel)
{
    m_icon.setToolTip(QStringLiteral("Quillfern"));
    refreshIcon();
    connect(&m_listener, &peer::PeerListener::connectedPeerChanged, this, &StatusTray::refreshIcon);
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) {
            m_panel.toggleAt(m_icon.geometry());
        }
    });
    // A switch between light and dark themes changes the faint glyphs' colour.
    qApp->installEventFilter(this);
}

bool StatusTray::show()
{
    m_icon.show();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusTray::openPanel()
{
    m_panel.showAt(m_icon.geometry());
}

bool StatusTray::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
        refreshIcon();
    }
    return QObject::eventFilter(watched, event);
}

void StatusTray::refreshIcon()
{
    m_icon.setIcon(MenuBarIcon::icon(m_listener.connectedPeer().has_value(), QGuiApplication::palette()));
}

} // namespace quillfern::ui
