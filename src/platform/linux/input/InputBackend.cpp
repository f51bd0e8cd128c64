#include "platform/linux/input/InputBackend.h"

#include "platform/linux/display/DesktopDisplayPower.h"
#include "platform/linux/display/X11DisplayPower.h"
#ifdef QUILLFERN_HAVE_LIBEI
#include "platform/linux/eis/CompositorKeymap.h"
#include "platform/linux/eis/EisConnection.h"
#endif
#include "platform/linux/input/TrackedPointerLocation.h"
#include "platform/linux/input/UnsharedClipboard.h"
#include "platform/linux/portal/PortalClipboard.h"
#include "platform/linux/portal/PortalEventServices.h"
#include "platform/linux/portal/RemoteDesktopSession.h"
#include "platform/linux/portal/RestoreTokenFile.h"
#include "platform/linux/uinput/UInputDevice.h"
#include "platform/linux/uinput/UInputEventServices.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11EventServices.h"
#include "platform/linux/x11/X11PointerLocation.h"
#include "platform/linux/xkb/KeymapLayout.h"
#include "platform/linux/xkb/XkbRuleNames.h"

#include <QFile>

#include <unistd.h>

namespace quillfern::platform {

namespace {

const QString uinputPath = QStringLiteral("/dev/uinput");

class X11Backend final : public InputBackend {
public:
    X11Backend(const control::Clock &clock, control::Clipboard &clipboard)
        : m_clipboard(clipboard)
        , m_events(m_display, clock)
        , m_pointer(m_display, m_events.device(), clock)
        , m_layout(m_events.keymap())
        , m_displayPower(m_display)
    {
    }

    bool canInjectInput() const override { return m_display.canInjectInput(); }
    InputBackendKind kind() const override { return InputBackendKind::x11; }
    control::EventServices &events() override { return m_events; }
    control::PointerLocation &pointer() override { return m_pointer; }
    control::KeyboardLayout &layout() override { return m_layout; }
    control::DisplayPower &displayPower() override { return m_displayPower; }
    control::Clipboard &clipboard() override { return m_clipboard; }
    QString description() const override
    {
        return QStringLiteral("XTest on display %1").arg(QString::fromLocal8Bit(m_display.displayName()));
    }
    QString refusalTextKey() const override { return QString::fromLatin1(control::refusalTexts::x11); }
    QString failureReason() const override
    {
        if (!m_display.isOpen()) {
            return QStringLiteral("cannot open the X display \u201c%1\u201d")
                .arg(QString::fromLocal8Bit(m_display.displayName()));
        }
        return canInjectInput() ? QString() : QStringLiteral("the X server does not offer the XTEST extension");
    }
    // The server offers XTEST or it does not; nobody can be asked.
    bool canAskAgain() const override { return false; }
    void askAgain() override {}

private:
    control::Clipboard &m_clipboard;
    x11::X11Connection m_display;
    x11::X11EventServices m_events;
    x11::X11PointerLocation m_pointer;
    xkb::KeymapLayout m_layout;
    display::X11DisplayPower m_displayPower;
};

class UInputBackend final : public InputBackend {
public:
    UInputBackend(InputBackendKind kind, const control::Clock &clock, control::Clipboard &toolkitClipboard)
        : m_kind(kind)
        , m_clipboard(toolkitClipboard, qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"))
        , m_keymap(xkb::readRuleNames(QProcessEnvironment::systemEnvironment(),
                                      QString::fromLatin1(xkb::systemKeyboardFile)))
        , m_events([] { return uinput::UInputDevice::create(uinputPath); }, m_keymap, clock)
        , m_pointer(m_events)
        , m_layout(m_keymap)
        , m_displayPower(QDBusConnection::sessionBus())
    {
        // The session is Wayland, or has no display at all. Without a way
        // in no copy is ever posted, so the desktop's clipboard is left alone.
        if (m_kind == InputBackendKind::uinput) {
            m_clipboard.watchDesktop();
        }
    }

    bool canInjectInput() const override { return m_events.canInjectInput(); }
    InputBackendKind kind() const override { return m_kind; }
    control::EventServices &events() override { return m_events; }
    control::PointerLocation &pointer() override { return m_pointer; }
    control::KeyboardLayout &layout() override { return m_layout; }
    control::DisplayPower &displayPower() override { return m_displayPower; }
    control::Clipboard &clipboard() override { return m_clipboard; }
    QString description() const override { return QStringLiteral("a virtual device, %1").arg(uinputPath); }
    QString refusalTextKey() const override { return QString::fromLatin1(control::refusalTexts::uinput); }
    QString failureReason() const override { return m_events.failureReason(); }
    // Access to the device is granted by a udev rule, outside the session.
    bool canAskAgain() const override { return false; }
    void askAgain() override {}

private:
    // uinput, or none when the device could not be written at start.
    InputBackendKind m_kind;
    UnsharedClipboard m_clipboard;
    xkb::CompiledKeymap m_keymap;
    uinput::UInputEventServices m_events;
    TrackedPointerLocation m_pointer;
    xkb::KeymapLayout m_layout;
    // Only the compositor may switch a Wayland session's monitors off.
    display::DesktopDisplayPower m_displayPower;
};

class PortalBackend final : public InputBackend {
public:
    PortalBackend(unsigned portalVersion, [[maybe_unused]] const control::Clock &clock,
                  control::Clipboard &toolkitClipboard)
        : m_guessedKeymap(xkb::readRuleNames(QProcessEnvironment::systemEnvironment(),
                                             QString::fromLatin1(xkb::systemKeyboardFile)))
#ifdef QUILLFERN_HAVE_LIBEI
        , m_keymap(m_guessedKeymap)
        , m_eis(m_keymap, clock)
#endif
        , m_token(portal::restoreTokenPath(QProcessEnvironment::systemEnvironment()))
        , m_unsharedClipboard(toolkitClipboard, qgetenv("WAYLAND_DISPLAY"), qgetenv("DISPLAY"))
        , m_session(QDBusConnection::sessionBus(), portalVersion, m_token, eisInput())
        , m_clipboard(QDBusConnection::sessionBus(), m_session, m_unsharedClipboard)
        , m_paste(QDBusConnection::sessionBus(), m_session, m_clipboard)
        , m_events(m_session, m_keymap, &m_paste)
        , m_pointer(m_events)
        , m_layout(m_keymap)
        , m_displayPower(QDBusConnection::sessionBus())
    {
        // Whether the desktop shares its clipboard is known once the session
        // started; only then is the compositor or Xwayland asked, where it does not.
        QObject::connect(&m_session, &portal::RemoteDesktopSession::stateChanged, &m_session, [this] {
            if (m_session.state() != portal::RemoteDesktopSession::State::started) {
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

    bool canInjectInput() const override { return m_session.state() == portal::RemoteDesktopSession::State::started; }
    InputBackendKind kind() const override { return InputBackendKind::portal; }
    QString description() const override
    {
        return QStringLiteral("the desktop's remote-desktop portal (version %1)").arg(m_session.portalVersion());
    }
    control::EventServices &events() override { return m_events; }
    control::PointerLocation &pointer() override { return m_pointer; }
    control::KeyboardLayout &layout() override { return m_layout; }
    control::DisplayPower &displayPower() override { return m_displayPower; }
    control::Clipboard &clipboard() override { return m_clipboard; }

    QString refusalTextKey() const override
    {
        using State = portal::RemoteDesktopSession::State;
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
    QString failureReason() const override
    {
        using State = portal::RemoteDesktopSession::State;
        const State state = m_session.state();
        if (state == State::idle || state == State::asking) {
            return QStringLiteral("waiting for the desktop to allow remote control");
        }
        return m_session.failureReason();
    }
    bool canAskAgain() const override
    {
        using State = portal::RemoteDesktopSession::State;
        const State state = m_session.state();
        return state == State::closed || state == State::declined || state == State::ended || state == State::failed;
    }
    void askAgain() override { m_session.start(); }
    QString limitationTextKey() const override
    {
        return canInjectInput() && !m_paste.isAvailable() ? QString::fromLatin1(control::limitationTexts::portalNoPaste)
                                                          : QString();
    }

private:
#ifdef QUILLFERN_HAVE_LIBEI
    portal::EisInput *eisInput() { return &m_eis; }
#else
    static portal::EisInput *eisInput() { return nullptr; }
#endif

    xkb::CompiledKeymap m_guessedKeymap;
#ifdef QUILLFERN_HAVE_LIBEI
    // Over EIS the compositor hands out its keymap, which beats the guess.
    eis::CompositorKeymap m_keymap;
    eis::EisConnection m_eis;
#else
    xkb::CompiledKeymap &m_keymap = m_guessedKeymap;
#endif
    portal::RestoreTokenFile m_token;
    // The clipboard while the desktop shares none with the session. It
    // outlives the session, whose last state change may still reach it.
    UnsharedClipboard m_unsharedClipboard;
    portal::RemoteDesktopSession m_session;
    portal::PortalClipboard m_clipboard;
    portal::ClipboardPaste m_paste;
    portal::PortalEventServices m_events;
    TrackedPointerLocation m_pointer;
    xkb::KeymapLayout m_layout;
    display::DesktopDisplayPower m_displayPower;
};

} // namespace

SessionFacts readSessionFacts(const QProcessEnvironment &environment, const QString &devicePath)
{
    const QByteArray path = QFile::encodeName(devicePath);
    return {
        environment.value(QStringLiteral("XDG_SESSION_TYPE")).toLower(),
        !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty(),
        !environment.value(QStringLiteral("DISPLAY")).isEmpty(),
        ::access(path.constData(), W_OK) == 0,
    };
}

bool needsWaylandInput(const SessionFacts &facts)
{
    const bool wayland = facts.sessionType == QLatin1String("wayland")
                         || (facts.hasWaylandDisplay && facts.sessionType != QLatin1String("x11"));
    return wayland || !facts.hasX11Display;
}

InputBackendKind chooseInputBackend(const SessionFacts &facts)
{
    if (!needsWaylandInput(facts)) {
        return InputBackendKind::x11;
    }
    if (facts.remoteDesktopPortalVersion > 0) {
        return InputBackendKind::portal;
    }
    return facts.uinputWritable ? InputBackendKind::uinput : InputBackendKind::none;
}

std::unique_ptr<InputBackend> InputBackend::create(InputBackendKind kind, unsigned portalVersion,
                                                   const control::Clock &clock, control::Clipboard &toolkitClipboard)
{
    if (kind == InputBackendKind::x11) {
        return std::make_unique<X11Backend>(clock, toolkitClipboard);
    }
    if (kind == InputBackendKind::portal) {
        return std::make_unique<PortalBackend>(portalVersion, clock, toolkitClipboard);
    }
    // Without access the uinput services are still built: their failure to
    // open the device is what the user is told, and they inject nothing.
    return std::make_unique<UInputBackend>(kind, clock, toolkitClipboard);
}

} // namespace quillfern::platform
