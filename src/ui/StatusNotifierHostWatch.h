#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

namespace quillfern::ui {

// Whether the session has a tray that takes icons over D-Bus: a
// StatusNotifierWatcher with a host registered, as the AppIndicator extension
// of GNOME and Plasma's panel provide. Qt asks this only once, when the first
// tray icon is made, and keeps its answer; this keeps asking, so that the
// icon can be made once there is somewhere to show it.
class StatusNotifierHostWatch : public QObject {
    Q_OBJECT

public:
    explicit StatusNotifierHostWatch(const QDBusConnection &bus, QObject *parent = nullptr);

    bool present() const;

signals:
    // A host is there now, where there was none before.
    void appeared();

private slots:
    void recheck();

private:
    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    bool m_present = false;
};

} // namespace quillfern::ui
