#pragma once

#include <QObject>
#include <QSystemTrayIcon>

namespace quillfern::peer {
class PeerListener;
}

namespace quillfern::ui {

class PanelWindow;

// The icon in the desktop's tray: it shows at a glance whether a phone is
// connected and opens the panel when clicked.
class StatusTray : public QObject {
    Q_OBJECT

public:
    StatusTray(peer::PeerListener &listener, PanelWindow &panel, QObject *parent = nullptr);

    // Shows the icon. False when the desktop has no tray to show it in; the
    // application works on without it.
    bool show();
    // Opens the panel where the icon is, as a click on it would.
    void openPanel();

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshIcon();

    peer::PeerListener &m_listener;
    PanelWindow &m_panel;
    QSystemTrayIcon m_icon;
};

} // namespace quillfern::ui
