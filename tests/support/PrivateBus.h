#pragma once

#include "RequireFacility.h"
#include "WaitUntil.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

namespace quillfern::testing {

// A message bus of the test's own with two connections to it: one where a
// stand-in for a desktop service answers, one that the code under test
// calls from.
class PrivateBusTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUILLFERN_REQUIRE_FACILITY(!QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty(),
                                   "dbus-daemon is not installed");
        ASSERT_TRUE(m_folder.isValid());
        // A session bus as the machine's, but without its service files: a
        // name nobody owns must stay unowned, not start the machine's own
        // service (xdg-desktop-portal, say) in the stand-in's place.
        const QString config = m_folder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig>\n"
                                  "  <type>session</type>\n"
                                  "  <listen>unix:dir=%1</listen>\n"
                                  "  <auth>EXTERNAL</auth>\n"
                                  "  <policy context=\"default\">\n"
                                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                  "    <allow eavesdrop=\"true\"/>\n"
                                  "    <allow own=\"*\"/>\n"
                                  "  </policy>\n"
                                  "</busconfig>\n")
                       .arg(m_folder.path())
                       .toUtf8());
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                       QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        ASSERT_TRUE(m_daemon.waitForStarted());
        while (!m_daemon.canReadLine()) {
            ASSERT_TRUE(m_daemon.waitForReadyRead(10000)) << "dbus-daemon printed no address";
        }
        busAddress = QString::fromUtf8(m_daemon.readLine().trimmed());
        standInBus.emplace(QDBusConnection::connectToBus(busAddress, QStringLiteral("stand-in")));
        clientBus.emplace(QDBusConnection::connectToBus(busAddress, QStringLiteral("client")));
        ASSERT_TRUE(standInBus->isConnected());
        ASSERT_TRUE(clientBus->isConnected());
    }

    void TearDown() override
    {
        standInBus.reset();
        clientBus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            EXPECT_TRUE(m_daemon.waitForFinished(10000));
        }
    }

    // For a process of its own, as DBUS_SESSION_BUS_ADDRESS.
    QString busAddress;
    std::optional<QDBusConnection> standInBus;
    std::optional<QDBusConnection> clientBus;

private:
    QTemporaryDir m_folder;
    QProcess m_daemon;
};

} // namespace quillfern::testing
