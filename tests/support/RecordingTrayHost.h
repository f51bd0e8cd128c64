#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

namespace quillfern::testing {

// A tray's side of the StatusNotifier protocol, as a desktop's panel serves
// it: org.kde.StatusNotifierWatcher on `bus`, with a host registered, keeping
// every item that registers.
class RecordingTrayHost : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)

public:
    explicit RecordingTrayHost(QDBusConnection bus);
    ~RecordingTrayHost() override;

    // Takes the watcher's name; false when another has it.
    bool start();

    bool isHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    // Each as "<bus name><object path>" or a bare bus name, as registered.
    QStringList items() const { return m_items; }
    // A property of the item registered as `item`, as the tray reads it.
    QVariant itemProperty(const QString &item, const QString &name) const;

public slots:
    void RegisterStatusNotifierItem(const QString &service, const QDBusMessage &message);
    void RegisterStatusNotifierHost(const QString &service);

signals:
    void StatusNotifierItemRegistered(const QString &service);
    void StatusNotifierItemUnregistered(const QString &service);
    void StatusNotifierHostRegistered();

private:
    QDBusConnection m_bus;
    QStringList m_items;
};

} // namespace quillfern::testing
