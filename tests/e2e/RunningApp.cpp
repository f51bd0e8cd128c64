#include "RunningApp.h"

#include "WaitUntil.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>

namespace quillfern::e2e {

namespace {

// Binding to port 0 lets the system choose a port. The probe closes when the function returns, so
// the application can bind that number itself. The result is 0 when listening fails.
quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : quint16{0};
}

} // namespace

// The exit code stays -1 unless the program ended normally, so a program that could not start,
// crashed or ran out of time never looks like a success. Whatever it printed until then is still
// returned.
Finished runToEnd(const QString &program, const QStringList &arguments, std::chrono::milliseconds timeout)
{
    QProcess process;
    process.start(program, arguments);
    Finished result;
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        // Waits for the killed process to be gone, so that its last output can be read below and
        // no running QProcess is destroyed.
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        result.exitCode = process.exitCode();
    }
    result.standardOutput = QString::fromUtf8(process.readAllStandardOutput());
    result.standardError = QString::fromUtf8(process.readAllStandardError());
    return result;
}

RunningApp::RunningApp()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/data"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder());
    environment.insert(QStringLiteral("QUILLFERN_PORT"), QString::number(freePort()));
    // Tests read the English texts, whatever the machine's language.
    environment.insert(QStringLiteral("LANGUAGE"), QStringLiteral("en"));
    m_process.setProcessEnvironment(environment);
    // The port line and the error messages land in one stream, so start() finds them whichever
    // channel they were written to.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

RunningApp::~RunningApp()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
}

void RunningApp::setEnvironment(const QString &name, const QString &value)
{
    // processEnvironment() returns a copy, so the changed set has to be handed back. A process
    // that already runs keeps the values it was started with.
    QProcessEnvironment environment = m_process.processEnvironment();
    environment.insert(name, value);
    m_process.setProcessEnvironment(environment);
}

std::optional<int> RunningApp::terminate(std::chrono::milliseconds timeout)
{
    m_process.terminate();
    return waitForExit(timeout);
}

std::optional<int> RunningApp::waitForExit(std::chrono::milliseconds timeout)
{
    // QProcess also answers false here for a process already known to have ended, so the exit code
    // can be collected once per run.
    if (!m_process.waitForFinished(static_cast<int>(timeout.count()))
        || m_process.exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    m_output += QString::fromUtf8(m_process.readAll());
    return m_process.exitCode();
}

bool RunningApp::start()
{
    // A second start of the same home reads what this run says, not what
    // the last one said.
    m_output.clear();
    m_process.start(QStringLiteral(QUILLFERN_APP_PATH), m_arguments);
    static const QRegularExpression listening(QStringLiteral("listening on port (\\d+)"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && m_process.state() != QProcess::NotRunning) {
        m_process.waitForReadyRead(200);
        m_output += QString::fromUtf8(m_process.readAll());
        if (const QRegularExpressionMatch match = listening.match(m_output); match.hasMatch()) {
            m_port = static_cast<quint16>(match.captured(1).toUInt());
            return true;
        }
    }
    return false;
}

QString RunningApp::latestOutput()
{
    m_output += QString::fromUtf8(m_process.readAll());
    return m_output;
}

bool RunningApp::pressOnPrompt(const QString &keys, std::chrono::milliseconds timeout)
{
    const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
    // Lists the window ids xdotool prints, one to a line. The anchored name leaves out longer
    // titles such as "Quillfern panel". A failed or empty search gives an empty list.
    const auto shownPrompts = [&] {
        const Finished search =
            runToEnd(xdotool, {"search", "--onlyvisible", "--name", "^Quillfern$"}, std::chrono::seconds(5));
        return search.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    // Set before the first wait, so finding the prompt and answering it share one timeout.
    const QDeadlineTimer deadline(timeout);
    QString window;
    const bool shown = quillfern::testing::waitUntil(
        [&] {
            const QStringList prompts = shownPrompts();
            window = prompts.isEmpty() ? QString() : prompts.first().trimmed();
            return !window.isEmpty();
        },
        timeout);
    if (!shown) {
        return false;
    }
    if (runToEnd(xdotool, {"windowfocus", "--sync", window}, std::chrono::seconds(5)).exitCode != 0) {
        return false;
    }
    // The prompt takes Allow only once it has been the active window for a
    // moment, so the keys go again until it is gone.
    while (!deadline.hasExpired()) {
        if (runToEnd(xdotool, {"key", "--clearmodifiers", keys}, std::chrono::seconds(5)).exitCode != 0) {
            return false;
        }
        // Looks for the id found above, not for any prompt, so another prompt opening meanwhile
        // does not count as this one staying. Each press gets half a second to work before the
        // next.
        if (quillfern::testing::waitUntil([&] { return !shownPrompts().contains(window); },
                                          std::chrono::milliseconds(500))) {
            return true;
        }
    }
    return false;
}

std::optional<std::pair<int, int>> pointerPosition()
{
    const Finished location =
        runToEnd(QStringLiteral("xdotool"), {"getmouselocation", "--shell"}, std::chrono::seconds(5));
    // Output such as "X=510" followed by "Y=505" becomes the pair 510, 505.
    static const QRegularExpression coordinates(QStringLiteral("X=(\\d+)\\nY=(\\d+)"));
    const QRegularExpressionMatch match = coordinates.match(location.standardOutput);
    if (location.exitCode != 0 || !match.hasMatch()) {
        return std::nullopt;
    }
    return std::pair{match.captured(1).toInt(), match.captured(2).toInt()};
}

std::optional<QRect> visibleWindow(const QString &title, std::chrono::milliseconds timeout)
{
    // Positions may be negative, as a window can reach past the left or top edge of the screen;
    // sizes cannot.
    static const QRegularExpression geometry(QStringLiteral("X=(-?\\d+)\\nY=(-?\\d+)\\nWIDTH=(\\d+)\\nHEIGHT=(\\d+)"));
    std::optional<QRect> found;
    // The result of the wait is not needed, because `found` stays empty until a search has
    // matched. Callers pass a timeout of zero to ask about the present moment.
    quillfern::testing::waitUntil(
        [&] {
            const Finished search =
                runToEnd(QStringLiteral("xdotool"),
                         {"search", "--onlyvisible", "--name", "^" + title + "$", "getwindowgeometry", "--shell"},
                         std::chrono::seconds(5));
            if (const QRegularExpressionMatch match = geometry.match(search.standardOutput); match.hasMatch()) {
                found = QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                              match.captured(4).toInt());
            }
            return found.has_value();
        },
        timeout);
    return found;
}

bool desktopToolsAvailable()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY")
           && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty();
}

} // namespace quillfern::e2e
