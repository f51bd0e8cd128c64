#pragma once

#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <optional>

namespace quillfern::e2e {

// Runs a program to its end and keeps what it said.
struct Finished {
    int exitCode = -1;
    QString standardOutput;
    QString standardError;
};

Finished runToEnd(const QString &program, const QStringList &arguments, std::chrono::milliseconds timeout);

// The real quillfern binary on the test display, with a home of its own.
class RunningApp {
public:
    RunningApp();
    ~RunningApp();

    // Set before start().
    void setEnvironment(const QString &name, const QString &value);
    void setArguments(const QStringList &arguments) { m_arguments = arguments; }

    // Starts the application and waits until it listens; false when it did
    // not come up. It may start again once it ended, in the same home.
    bool start();
    // Waits for the application to end by itself; its exit code, or nothing.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // Asks the application to stop as a session does at logout (SIGTERM); its
    // exit code, or nothing when the signal killed it or it did not end.
    std::optional<int> terminate(std::chrono::milliseconds timeout);
    quint16 port() const { return m_port; }
    // The application's XDG_CONFIG_HOME.
    QString configFolder() const { return m_home.path() + QStringLiteral("/config"); }
    // The application's XDG_DATA_HOME.
    QString dataFolder() const { return m_home.path() + QStringLiteral("/data"); }
    QString output() const { return m_output; }
    // For reading the process's figures from /proc; 0 when it is not running.
    qint64 processId() const { return m_process.processId(); }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    // Everything the application said so far since the last start().
    QString latestOutput();

    // Answers the pending invitation the way a user would: focuses the
    // prompt and presses `keys` ("alt+a" allows, "Return" takes the default,
    // which declines), again until the prompt is gone. False when no prompt
    // appeared or it stayed.
    bool pressOnPrompt(const QString &keys, std::chrono::milliseconds timeout);

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QStringList m_arguments;
    QString m_output;
    quint16 m_port = 0;
};

// The desktop's pointer position through xdotool, an independent observer.
std::optional<std::pair<int, int>> pointerPosition();

// Where the visible window titled exactly `title` is on the screen, through
// xdotool; nothing when none appears within `timeout`.
std::optional<QRect> visibleWindow(const QString &title, std::chrono::milliseconds timeout);

// Whether the tools these tests drive the desktop with are present.
bool desktopToolsAvailable();

} // namespace quillfern::e2e
