#include "WaylandDesktop.h"

#include "WaitUntil.h"

#include <QFile>
#include <QRegularExpression>

namespace quillfern::e2e {

using namespace std::chrono_literals;

QString desktopName(WaylandDesktopKind kind)
{
    return kind == WaylandDesktopKind::plasma ? QStringLiteral("Plasma") : QStringLiteral("GNOME");
}

std::optional<QString> releaseWithout(WaylandDesktopKind kind)
{
    if (kind != WaylandDesktopKind::plasma) {
        return std::nullopt;
    }
    QFile osRelease(QStringLiteral("/etc/os-release"));
    if (!osRelease.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray fields = "\n" + osRelease.readAll();
    if (fields.contains("\nID=debian\n") && fields.contains("\nVERSION_ID=\"12\"\n")) {
        return QStringLiteral("Debian 12 has no Plasma 6: its kwin and xdg-desktop-portal-kde are Plasma 5.27's");
    }
    return std::nullopt;
}

WaylandDesktop::~WaylandDesktop()
{
    // Covers both a desktop that was never started and one that has already exited.
    if (m_session.state() == QProcess::NotRunning) {
        return;
    }
    // Its end of input is the sign to stop the desktop.
    m_session.closeWriteChannel();
    // The session gets 30 seconds to shut down by itself; after that it is killed, and the second
    // wait collects the killed process.
    if (!m_session.waitForFinished(30000)) {
        m_session.kill();
        m_session.waitForFinished(5000);
    }
}

bool WaylandDesktop::start(QString *failure)
{
    m_session.setProcessChannelMode(QProcess::MergedChannels);
    m_session.start(QStringLiteral(QUILLFERN_SOURCE_DIR "/scripts/lib/wayland-portal-session"),
                    {m_kind == WaylandDesktopKind::plasma ? QStringLiteral("plasma") : QStringLiteral("gnome")});
    QStringList said;
    const bool ready = quillfern::testing::waitUntil(
        [&] {
            while (m_session.canReadLine()) {
                const QString line = QString::fromUtf8(m_session.readLine()).trimmed();
                if (line == QLatin1String("ready") || line == QLatin1String("failed")) {
                    return true;
                }
                const qsizetype equals = line.indexOf(QLatin1Char('='));
                if (equals > 0 && !line.contains(QLatin1Char(' '))) {
                    m_variables.insert(line.left(equals), line.mid(equals + 1));
                } else {
                    said << line;
                }
            }
            return m_session.state() == QProcess::NotRunning;
        },
        60s);
    if (!ready || m_variables.value(QStringLiteral("DBUS_SESSION_BUS_ADDRESS")).isEmpty()) {
        *failure = said.join(QLatin1Char('\n'));
        return false;
    }
    return true;
}

QProcessEnvironment WaylandDesktop::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : m_variables.keys()) {
        environment.insert(name, m_variables.value(name));
    }
    return environment;
}

int WaylandDesktop::approvals() const
{
    // A missing variable or file, or text that is not a number, counts as zero approvals.
    QFile file(value(QStringLiteral("QUILLFERN_PORTAL_APPROVALS")));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
}

std::optional<QString> WaylandDesktop::property(const QString &service, const QString &path, const QString &interface,
                                                const QString &name) const
{
    QProcess gdbus;
    gdbus.setProcessEnvironment(clientEnvironment());
    gdbus.start(QStringLiteral("gdbus"), {"call", "--session", "--dest", service, "--object-path", path, "--method",
                                          "org.freedesktop.DBus.Properties.Get", interface, name});
    // A timeout, a crash and an error reply from the service all come back as no value.
    if (!gdbus.waitForFinished(10000) || gdbus.exitStatus() != QProcess::NormalExit || gdbus.exitCode() != 0) {
        return std::nullopt;
    }
    // One value in a tuple: "(<3>,)".
    const QString printed = QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
    if (!printed.startsWith(QLatin1Char('(')) || !printed.endsWith(QLatin1String(",)"))) {
        return std::nullopt;
    }
    // Drops the leading "(" and the trailing ",)", three characters in all: "(<3>,)" has six, so
    // three are taken from index 1, giving "<3>".
    return printed.mid(1, printed.size() - 3);
}

std::optional<QString> WaylandDesktop::displayPower() const
{
    if (m_kind == WaylandDesktopKind::gnome) {
        // Mutter's modes: 0 is on, 3 is off.
        const auto mode = property(QStringLiteral("org.gnome.Mutter.DisplayConfig"),
                                   QStringLiteral("/org/gnome/Mutter/DisplayConfig"),
                                   QStringLiteral("org.gnome.Mutter.DisplayConfig"), QStringLiteral("PowerSaveMode"));
        if (!mode) {
            return std::nullopt;
        }
        return *mode == QLatin1String("<0>")   ? QStringLiteral("on")
               : *mode == QLatin1String("<3>") ? QStringLiteral("off")
                                               : *mode;
    }
    // "dpms mode for screen WL-0: off", one line per output.
    QProcess doctor;
    QProcessEnvironment environment = clientEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    doctor.setProcessEnvironment(environment);
    doctor.start(QStringLiteral("kscreen-doctor"), {QStringLiteral("--dpms"), QStringLiteral("show")});
    if (!doctor.waitForFinished(10000) || doctor.exitStatus() != QProcess::NormalExit) {
        return std::nullopt;
    }
    static const QRegularExpression mode(QStringLiteral("^dpms mode for screen [^:]+: (\\w+)$"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch said = mode.match(QString::fromUtf8(doctor.readAllStandardOutput()));
    return said.hasMatch() ? std::optional(said.captured(1)) : std::nullopt;
}

WaylandClient::WaylandClient(const WaylandDesktop &desktop, const QString &program, const QStringList &arguments)
{
    QProcessEnvironment environment = desktop.clientEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
    environment.remove(QStringLiteral("DISPLAY"));
    m_process.setProcessEnvironment(environment);
    m_process.start(program, arguments);
}

WaylandClient::~WaylandClient()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

QStringList WaylandClient::lines()
{
    while (m_process.canReadLine()) {
        m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
    }
    return m_lines;
}

PointerWatcher::PointerWatcher(const WaylandDesktop &desktop)
    : WaylandClient(desktop, QStringLiteral(QUILLFERN_POINTER_EVENTS_PATH))
{
}

bool PointerWatcher::waitUntilReady(std::chrono::milliseconds timeout)
{
    return quillfern::testing::waitUntil(
        [this] {
            // Searches the whole history, so a ready line that an earlier call already read still
            // counts.
            const QStringList seen = lines();
            return std::any_of(seen.cbegin(), seen.cend(),
                               [](const QString &line) { return line.startsWith(QLatin1String("ready ")); });
        },
        timeout);
}

std::optional<QPointF> PointerWatcher::waitForPress(const QString &button, qsizetype skip,
                                                    std::chrono::milliseconds timeout)
{
    // The space after the button name makes the match cover the whole word.
    const auto line = waitForLine(QStringLiteral("press %1 ").arg(button), skip, timeout);
    if (!line) {
        return std::nullopt;
    }
    const QStringList words = line->split(QLatin1Char(' '));
    // Splitting "press left 10 20" gives four words, with x at index 2 and y at index 3. A line
    // with another number of words gives no position.
    return words.size() == 4 ? std::optional(QPointF(words.at(2).toDouble(), words.at(3).toDouble())) : std::nullopt;
}

std::optional<QString> WaylandClient::waitForLine(const QString &prefix, qsizetype skip,
                                                  std::chrono::milliseconds timeout)
{
    std::optional<QString> found;
    quillfern::testing::waitUntil(
        [&] {
            const QStringList seen = lines();
            for (qsizetype i = skip; i < seen.size() && !found; ++i) {
                if (seen.at(i).startsWith(prefix)) {
                    found = seen.at(i);
                }
            }
            return found.has_value();
        },
        timeout);
    return found;
}

qsizetype PointerWatcher::motions()
{
    const QStringList seen = lines();
    return std::count_if(seen.cbegin(), seen.cend(),
                         [](const QString &line) { return line.startsWith(QLatin1String("motion ")); });
}

} // namespace quillfern::e2e
