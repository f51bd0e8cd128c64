#pragma once

#include "ui/StatusNotifierHostWatch.h"

#include <QObject>
#include <QSystemTrayIcon>

#include <memory>

namespace quillfern::peer {
class PeerListener;
}

namespace quillfern::ui {

class PanelWindow;

// The icon in the desktop's tray: it shows at a glance whether a phone is
// connected and opens the panel when clicked. Without a tray the panel is
// an ordinary window instead, until a tray comes.
class StatusTray : public QObject {
    Q_OBJECT

public:
    // `trayAdvice` says in the window how to get a tray on this desktop.
    StatusTray(peer::PeerListener &listener, PanelWindow &panel, QString trayAdvice, QObject *parent = nullptr);

    // Shows the icon, or the panel as a window where the desktop has no
    // tray yet; false then. The icon follows when a tray comes.
    bool show();
    // Opens the panel where the icon is, as a click on it would, or as a
    // window while there is no tray; `activationToken` is what the
    // launcher handed over, so that the desktop lets it take the focus.
    void openPanel(const QString &activationToken = {});
    bool iconShown() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A tray came after the start, and the icon is in it.
    void iconAppeared();

private:
    void makeIcon();
    void refreshIcon();

    peer::PeerListener &m_listener;
    PanelWindow &m_panel;
    const QString m_trayAdvice;
    StatusNotifierHostWatch m_hosts;
    std::unique_ptr<QSystemTrayIcon> m_icon;
};

} // namespace quillfern::ui
