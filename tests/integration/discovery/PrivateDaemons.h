#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quillfern::testing {

// A D-Bus daemon at a fixed socket path, started and stopped at will: with
// DBUS_SYSTEM_BUS_ADDRESS pointing there, it is the system bus of this
// process and of the tools it runs.
class PrivateBus {
public:
    explicit PrivateBus(QString socketPath);
    ~PrivateBus();

    bool start();
    void stop();

    static bool available();

private:
    const QString m_socketPath;
    QProcess m_daemon;
};

// An avahi-daemon on the private bus, beside the machine's own, on loopback.
// The machine's daemon holds the pid file in /run/avahi-daemon, so this one
// runs in a mount namespace with a directory of its own there; that, and
// owning a name on a bus started by root, takes root.
class PrivateAvahiDaemon {
public:
    PrivateAvahiDaemon();
    ~PrivateAvahiDaemon();

    // Returns once the daemon owns its name on the bus.
    bool start();
    void stop();

    static bool available();

private:
    QTemporaryDir m_directory;
    QProcess m_daemon;
};

} // namespace quillfern::testing
