#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>

namespace quillfern::app {

// Keeps one running application per user: a later start finds the lock
// held, asks the running one to show itself, and leaves. It passes on the
// activation token its launcher gave it: on Wayland only a window shown
// with that token may take the focus.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `runtimeDirectory` is private to the user, so no one else can take the
    // lock or send the request.
    explicit SingleInstance(const QString &runtimeDirectory, QObject *parent = nullptr);

    // True when this process is now the one instance. False when another
    // holds the lock; that one has then been asked to show itself, with
    // `activationToken`, the launcher's leave for it to take the focus.
    bool claim(const QString &activationToken = {});

signals:
    // Another start asked this instance to show itself; `activationToken`
    // is what its launcher handed it, or empty.
    void activationRequested(const QString &activationToken);

private:
    void acceptRequest();

    QLockFile m_lock;
    const QString m_socketPath;
    QLocalServer m_server;
};

} // namespace quillfern::app
