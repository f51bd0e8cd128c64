#include "platform/linux/input/PortalInputBackend.h"

namespace quillfern::platform {

using State = portal::RemoteDesktopSession::State;

PortalInputPermission::PortalInputPermission(portal::RemoteDesktopSession &session, const portal::ClipboardPaste &paste)
    : m_session(session)
    , m_paste(paste)
{
}

bool PortalInputPermission::canInjectInput() const
{
    return m_session.state() == State::started;
}

QString PortalInputPermission::refusalTextKey() const
{
    switch (m_session.state()) {
    case State::asking:
        if (m_session.askingDespiteARememberedAnswer()) {
            return QString::fromLatin1(control::refusalTexts::portalAskingAgain);
        }
        return QString::fromLatin1(control::refusalTexts::portalAsking);
    case State::idle:
    case State::started:
        return QString::fromLatin1(control::refusalTexts::portalAsking);
    case State::declined:
        return QString::fromLatin1(control::refusalTexts::portalDeclined);
    case State::closed:
    case State::ended:
        return QString::fromLatin1(control::refusalTexts::portalEnded);
    case State::failed:
        break;
    }
    return QString::fromLatin1(control::refusalTexts::portalFailed);
}

QString PortalInputPermission::failureReason() const
{
    const State state = m_session.state();
    if (state == State::idle || state == State::asking) {
        return QStringLiteral("waiting for the desktop to allow remote control");
    }
    return m_session.failureReason();
}

QString PortalInputPermission::limitationTextKey() const
{
    return canInjectInput() && !m_paste.isAvailable() ? QString::fromLatin1(control::limitationTexts::portalNoPaste)
                                                      : QString();
}

bool PortalInputPermission::canAskAgain() const
{
    const State state = m_session.state();
    return state == State::closed || state == State::declined || state == State::ended || state == State::failed;
}

void PortalInputPermission::askAgain()
{
    m_session.start();
}

PortalInputBackend::PortalInputBackend(const SessionFacts &facts, [[maybe_unused]] const control::Clock &clock,
                                       control::Clipboard &toolkitClipboard, const QDBusConnection &sessionBus)
    : m_guessedKeymap(facts.keyboard)
#ifdef QUILLFERN_HAVE_LIBEI
    , m_keymap(m_guessedKeymap)
    , m_eis(m_keymap, clock)
#endif
    , m_token(facts.restoreTokenPath)
    , m_unsharedClipboard(toolkitClipboard, facts.waylandDisplay, facts.x11Display)
    , m_session(sessionBus, facts.remoteDesktopPortalVersion, m_token, eisInput())
    , m_clipboard(sessionBus, m_session, m_unsharedClipboard)
    , m_paste(sessionBus, m_session, m_clipboard)
    , m_events(m_session, m_keymap, &m_paste)
    , m_pointer(m_events)
    , m_layout(m_keymap)
    , m_permission(m_session, m_paste)
{
    // Whether the desktop shares its clipboard is known once the session
    // started; only then is the compositor or Xwayland asked, where it does not.
    QObject::connect(&m_session, &portal::RemoteDesktopSession::stateChanged, &m_session, [this] {
        if (m_session.state() != State::started) {
            return;
        }
        if (m_session.clipboardShared()) {
            m_unsharedClipboard.stopWatching();
        } else {
            m_unsharedClipboard.watchDesktop();
        }
    });
    m_session.start();
}

QString PortalInputBackend::description() const
{
    return QStringLiteral("the desktop's remote-desktop portal (version %1)").arg(m_session.portalVersion());
}

} // namespace quillfern::platform
