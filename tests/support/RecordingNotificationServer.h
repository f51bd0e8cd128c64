#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <map>

namespace quillfern::testing {

// A notification server as org.freedesktop.Notifications 1.2 describes one,
// on `bus`: it keeps what it was asked to show, and lets the
// test act as the user on a bubble's actions.
class RecordingNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification {
        QString appName;
        QString summary;
        QString body;
        // Pairs of key and label, as sent.
        QStringList actions;
        QVariantMap hints;
        int expireTimeout = -1;
        bool open = true;
    };

    explicit RecordingNotificationServer(QDBusConnection bus);
    ~RecordingNotificationServer() override;

    // Takes the server's name; false when another has it.
    bool start();

    const std::map<uint, Notification> &notifications() const { return m_notifications; }
    // As the user choosing the action `key` in the bubble of `id`: first the
    // activation token the server hands over, then the action, as the
    // protocol orders them. The server closes the bubble afterwards.
    void invoke(uint id, const QString &key, const QString &activationToken);
    // Reports the action `key` and leaves the bubble up, as a server may
    // for a notification it keeps.
    void reportAction(uint id, const QString &key) { emit ActionInvoked(id, key); }
    // As the user dismissing the bubble.
    void dismiss(uint id);

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString &appName, uint replacesId, const QString &appIcon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString &vendor, QString &version, QString &specVersion);

signals:
    void NotificationClosed(uint id, uint reason);
    void ActionInvoked(uint id, const QString &actionKey);
    void ActivationToken(uint id, const QString &activationToken);

private:
    void close(uint id, uint reason);

    QDBusConnection m_bus;
    std::map<uint, Notification> m_notifications;
    uint m_lastId = 0;
};

} // namespace quillfern::testing
