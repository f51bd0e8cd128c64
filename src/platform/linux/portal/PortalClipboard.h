#pragma once

#include "control/Clipboard.h"
#include "platform/linux/portal/RemoteDesktopSession.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>

namespace quillfern::platform::portal {

// The desktop's clipboard as a Wayland session shows it to a program that
// has no keyboard focus. Such a program is told of no copy by the toolkit
// (GNOME tells only the focused client), so while the remote-desktop
// session shares the desktop's clipboard, every new owner that the portal
// announces counts as a change, and its types say whether it holds text.
// Without a shared clipboard `unsharedClipboard` serves (Xwayland's
// selection, else the toolkit's view), and its changes count too: the
// count only ever grows.
class PortalClipboard : public QObject, public control::Clipboard {
    Q_OBJECT

public:
    // `session` and `unsharedClipboard` must outlive this one.
    PortalClipboard(QDBusConnection bus, const RemoteDesktopSession &session, control::Clipboard &unsharedClipboard);
    ~PortalClipboard() override;

    PortalClipboard(const PortalClipboard &) = delete;
    PortalClipboard &operator=(const PortalClipboard &) = delete;

    std::int64_t changeCount() override;
    bool hasText() override;

    // The types of what another program last put on the clipboard, as the
    // desktop announced them to the session; none when it announced nothing.
    QStringList heldTypes() const;
    // How often another program took the clipboard over.
    std::int64_t ownerChanges() const { return m_ownerChanges; }

private slots:
    void handleOwnerChanged(const QDBusMessage &message);

private:
    QDBusConnection m_bus;
    const RemoteDesktopSession &m_session;
    control::Clipboard &m_unsharedClipboard;
    std::int64_t m_ownerChanges = 0;
    // The session in which the types below were announced.
    QString m_announcedIn;
    QStringList m_announcedTypes;
};

} // namespace quillfern::platform::portal
