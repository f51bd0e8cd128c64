#pragma once

#include "RequireFacility.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quillfern::testing {

using namespace std::chrono_literals;

// python3 with the websockets module, which the phone-side clients need.
bool pythonWebsocketsAvailable();

#define REQUIRE_PYTHON_CLIENT()                                                                                        \
    QUILLFERN_REQUIRE_FACILITY(::quillfern::testing::pythonWebsocketsAvailable(),                                      \
                               "needs /usr/bin/python3 with the websockets module")

// A phone as the link sees it (see tests/integration/link/clients/ws_client.py).
QString wsClientScript();
// A client that speaks bytes rather than WebSocket.
QString rawClientScript();

// One client script run as its own process; its output lines are what the
// tests look at.
class ClientProcess {
public:
    ClientProcess(const QString &script, const QStringList &arguments);
    ~ClientProcess();

    // Waits (running the event loop) for the client to exit; its output.
    QStringList finish(std::chrono::milliseconds timeout = 30s);
    // Waits (running the event loop) until the client printed `line`.
    bool waitForLine(const QString &line, std::chrono::milliseconds timeout = 20s);
    // Waits for the client to exit without running the event loop, so that
    // nothing queued for this thread meanwhile is handled; its output.
    QStringList finishHoldingEvents(std::chrono::milliseconds timeout = 30s);
    void kill();

private:
    QStringList lines();

    QProcess m_process;
    QByteArray m_output;
};

} // namespace quillfern::testing
