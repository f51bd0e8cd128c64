#include "platform/linux/portal/PortalClipboard.h"

#include "platform/linux/clipboard/PlainTextFormat.h"
#include "platform/linux/portal/OwnerChange.h"
#include "platform/linux/portal/PortalNames.h"

namespace quillfern::platform::portal {

namespace {

const QString ownerChanged = QStringLiteral("SelectionOwnerChanged");

} // namespace

PortalClipboard::PortalClipboard(QDBusConnection bus, const RemoteDesktopSession &session,
                                 control::Clipboard &unsharedClipboard)
    : m_bus(std::move(bus))
    , m_session(session)
    , m_unsharedClipboard(unsharedClipboard)
{
    m_bus.connect(QString::fromLatin1(names::service), QString::fromLatin1(names::objectPath),
                  QString::fromLatin1(names::clipboard), ownerChanged, this, SLOT(handleOwnerChanged(QDBusMessage)));
}

PortalClipboard::~PortalClipboard()
{
    m_bus.disconnect(QString::fromLatin1(names::service), QString::fromLatin1(names::objectPath),
                     QString::fromLatin1(names::clipboard), ownerChanged, this, SLOT(handleOwnerChanged(QDBusMessage)));
}

std::int64_t PortalClipboard::changeCount()
{
    return m_unsharedClipboard.changeCount() + m_ownerChanges;
}

bool PortalClipboard::hasText()
{
    if (m_session.clipboardShared() && m_announcedIn == m_session.sessionPath()) {
        return clipboard::offersPlainText(m_announcedTypes);
    }
    return m_unsharedClipboard.hasText();
}

QStringList PortalClipboard::heldTypes() const
{
    return m_announcedIn == m_session.sessionPath() ? m_announcedTypes : QStringList();
}

void PortalClipboard::handleOwnerChanged(const QDBusMessage &message)
{
    // The desktop names the clipboard's owner as it starts sharing it, which
    // may come before the session's start is answered.
    const std::optional<OwnerChange> change = readOwnerChange(message);
    if (!change || !m_session.isSessionObject(change->sessionPath)) {
        return;
    }
    // What this session puts on the clipboard itself is no copy by the desktop.
    if (change->bySession) {
        return;
    }
    ++m_ownerChanges;
    m_announcedIn = change->sessionPath;
    m_announcedTypes = change->types;
}

} // namespace quillfern::platform::portal
