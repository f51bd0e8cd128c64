#include "PhoneClient.h"

#include "WaitUntil.h"

#include <gtest/gtest.h>

namespace quillfern::testing {

bool pythonWebsocketsAvailable()
{
    static const bool available = [] {
        QProcess probe;
        probe.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import websockets")});
        return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
    }();
    return available;
}

QString wsClientScript()
{
    return QStringLiteral(QUILLFERN_PHONE_CLIENTS_DIR "/ws_client.py");
}

QString rawClientScript()
{
    return QStringLiteral(QUILLFERN_PHONE_CLIENTS_DIR "/raw_client.py");
}

ClientProcess::ClientProcess(const QString &script, const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"), QStringList{script} + arguments);
}

ClientProcess::~ClientProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QStringList ClientProcess::finish(std::chrono::milliseconds timeout)
{
    const bool exited = waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeout);
    EXPECT_TRUE(exited) << "client still running; said so far: " << lines().join(" | ").toStdString();
    return lines();
}

QStringList ClientProcess::finishHoldingEvents(std::chrono::milliseconds timeout)
{
    const bool exited = m_process.waitForFinished(static_cast<int>(timeout.count()));
    EXPECT_TRUE(exited) << "client still running; said so far: " << lines().join(" | ").toStdString();
    return lines();
}

bool ClientProcess::waitForLine(const QString &line, std::chrono::milliseconds timeout)
{
    return waitUntil([&] { return lines().contains(line); }, timeout);
}

void ClientProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

QStringList ClientProcess::lines()
{
    m_output += m_process.readAllStandardOutput();
    return QString::fromUtf8(m_output).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace quillfern::testing
