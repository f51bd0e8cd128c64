#include "PrivateDaemons.h"

#include "AvahiBrowseTool.h"
#include "WaitUntil.h"

#include <QFile>
#include <QStandardPaths>

#include <unistd.h>

namespace quillfern::testing {
namespace {

constexpr int processTimeoutMs = 30'000;

bool installed(const char *program)
{
    return !QStandardPaths::findExecutable(QLatin1String(program)).isEmpty();
}

void end(QProcess &process)
{
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(processTimeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

PrivateBus::PrivateBus(QString socketPath)
    : m_socketPath(std::move(socketPath))
{
}

PrivateBus::~PrivateBus()
{
    stop();
}

bool PrivateBus::available()
{
    return installed("dbus-daemon");
}

bool PrivateBus::start()
{
    // The session configuration lets the user who started the bus own any
    // name on it, avahi-daemon's included.
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                    QStringLiteral("--address=unix:path=") + m_socketPath, QStringLiteral("--print-address")});
    // The address is printed once the bus listens.
    return m_daemon.waitForStarted(processTimeoutMs) && m_daemon.waitForReadyRead(processTimeoutMs);
}

void PrivateBus::stop()
{
    end(m_daemon);
    // A socket nobody listens on would turn "no bus" into "connection
    // refused", a different failure from the one the tests look at.
    QFile::remove(m_socketPath);
}

PrivateAvahiDaemon::PrivateAvahiDaemon()
{
    QFile configuration(m_directory.filePath(QStringLiteral("avahi-daemon.conf")));
    // Without address records: a second daemon publishing 127.0.0.1 would
    // fight the machine's over its reverse name and rename its host without
    // end. The tests only need to see the service, not to reach it.
    if (configuration.open(QIODevice::WriteOnly)) {
        configuration.write("[server]\n"
                            "host-name=quillfern-private\n"
                            "use-ipv4=yes\n"
                            "use-ipv6=no\n"
                            "allow-interfaces=lo\n"
                            "enable-dbus=yes\n"
                            "[wide-area]\n"
                            "enable-wide-area=no\n"
                            "[publish]\n"
                            "publish-addresses=no\n"
                            "publish-hinfo=no\n"
                            "publish-workstation=no\n");
    }
}

PrivateAvahiDaemon::~PrivateAvahiDaemon()
{
    stop();
}

bool PrivateAvahiDaemon::available()
{
    if (geteuid() != 0 || !installed("unshare") || !installed("avahi-daemon")) {
        return false;
    }
    // Root in a container may still be refused a mount namespace.
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("--mount"), QStringLiteral("true")});
    return probe.waitForFinished(processTimeoutMs) && probe.exitStatus() == QProcess::NormalExit
           && probe.exitCode() == 0;
}

bool PrivateAvahiDaemon::start()
{
    // Root stays root (--no-drop-root): the private bus only lets its owner
    // in.
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(QStringLiteral("unshare"),
                   {QStringLiteral("--mount"), QStringLiteral("--"), QStringLiteral("sh"), QStringLiteral("-c"),
                    QStringLiteral("mkdir -p /run/avahi-daemon && mount -t tmpfs quillfern-avahi /run/avahi-daemon"
                                   " && exec avahi-daemon --file=\"$1\" --no-drop-root --no-chroot --no-proc-title"),
                    QStringLiteral("sh"), m_directory.filePath(QStringLiteral("avahi-daemon.conf"))});
    if (!m_daemon.waitForStarted(processTimeoutMs)) {
        return false;
    }
    const auto running = [this] { return m_daemon.state() == QProcess::Running; };
    return waitUntil([&] { return !running() || avahiDaemonOnSystemBus(); }) && running();
}

void PrivateAvahiDaemon::stop()
{
    end(m_daemon);
}

} // namespace quillfern::testing
