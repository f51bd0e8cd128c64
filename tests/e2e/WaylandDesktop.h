#pragma once

#include <QPointF>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <ostream>

namespace quillfern::e2e {

// The desktops whose real remote-desktop portal the tests drive.
enum class WaylandDesktopKind {
    // A headless mutter and xdg-desktop-portal-gnome.
    gnome,
    // kwin_wayland on its virtual backend and xdg-desktop-portal-kde.
    plasma,
};

// The desktop's name for people ("GNOME", "Plasma").
QString desktopName(WaylandDesktopKind kind);

// How GoogleTest names the desktop of a case.
inline void PrintTo(WaylandDesktopKind kind, std::ostream *out)
{
    *out << desktopName(kind).toStdString();
}

// Why this system's release cannot have `kind` at all, or nothing when it
// may: a release without the desktop skips its tests rather than missing a
// facility.
std::optional<QString> releaseWithout(WaylandDesktopKind kind);

// A Wayland desktop of the test's own, with the real remote-desktop portal,
// as scripts/lib/wayland-portal-session runs it: the desktop's compositor
// without a display, a private session bus, and a helper that approves the
// portal's dialog as its user would.
class WaylandDesktop {
public:
    explicit WaylandDesktop(WaylandDesktopKind kind = WaylandDesktopKind::gnome)
        : m_kind(kind)
    {
    }
    ~WaylandDesktop();

    WaylandDesktop(const WaylandDesktop &) = delete;
    WaylandDesktop &operator=(const WaylandDesktop &) = delete;

    WaylandDesktopKind kind() const { return m_kind; }
    // False, with what the desktop said, when it did not come up.
    bool start(QString *failure);
    // What a client of this desktop needs in its environment.
    QString value(const QString &name) const { return m_variables.value(name); }
    // The compositor's socket, in the desktop's runtime folder rather than
    // a client's, as a full path that WAYLAND_DISPLAY may name.
    QString socketPath() const
    {
        return value(QStringLiteral("XDG_RUNTIME_DIR")) + QLatin1Char('/') + value(QStringLiteral("WAYLAND_DISPLAY"));
    }
    QProcessEnvironment clientEnvironment() const;
    // How many of the portal's dialogs were approved so far.
    int approvals() const;
    // A property of a service on the desktop's session bus as gdbus prints
    // its value ("<3>", "<uint32 1>"), or nothing when it does not answer.
    std::optional<QString> property(const QString &service, const QString &path, const QString &interface,
                                    const QString &name) const;

    // Whether the desktop's monitors are "on" or "off" as its compositor
    // reports them: mutter's power-save mode, or what kwin tells a Wayland
    // client of its outputs' power (kscreen-doctor); nothing when it does
    // not answer, the compositor's own word when it is neither.
    std::optional<QString> displayPower() const;

private:
    WaylandDesktopKind m_kind;
    QProcess m_session;
    QProcessEnvironment m_variables;
};

// A Wayland program of the test's own on the desktop, which prints one line
// for each thing that happens to it.
class WaylandClient {
public:
    WaylandClient(const WaylandDesktop &desktop, const QString &program, const QStringList &arguments = {});
    ~WaylandClient();

    WaylandClient(const WaylandClient &) = delete;
    WaylandClient &operator=(const WaylandClient &) = delete;

    // Every line the program printed so far.
    QStringList lines();
    // The first line after the first `skip` that starts with `prefix`
    // ("wheel ", "key Ctrl+A"), once one has come.
    std::optional<QString> waitForLine(const QString &prefix, qsizetype skip, std::chrono::milliseconds timeout);

private:
    QProcess m_process;
    QStringList m_lines;
};

// A full-screen Wayland window on the desktop that reports what the pointer
// does to it (tests/support/PointerEvents.cpp).
class PointerWatcher : public WaylandClient {
public:
    explicit PointerWatcher(const WaylandDesktop &desktop);

    // Waits until the window can receive input.
    bool waitUntilReady(std::chrono::milliseconds timeout);
    // Where the first press of `button` ("left") after the first `skip`
    // lines happened, once it has.
    std::optional<QPointF> waitForPress(const QString &button, qsizetype skip, std::chrono::milliseconds timeout);
    // How many motion lines came so far.
    qsizetype motions();
};

} // namespace quillfern::e2e
