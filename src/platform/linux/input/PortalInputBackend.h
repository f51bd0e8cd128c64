#pragma once

#include "platform/linux/input/InputBackend.h"
#include "platform/linux/input/TrackedPointerLocation.h"
#include "platform/linux/input/UnsharedClipboard.h"
#include "platform/linux/portal/ClipboardPaste.h"
#include "platform/linux/portal/PortalClipboard.h"
#include "platform/linux/portal/PortalEventServices.h"
#include "platform/linux/portal/RemoteDesktopSession.h"
#include "platform/linux/portal/RestoreTokenFile.h"
#include "platform/linux/xkb/CompiledKeymap.h"
#include "platform/linux/xkb/KeymapLayout.h"
#ifdef QUILLFERN_HAVE_LIBEI
#include "platform/linux/eis/CompositorKeymap.h"
#include "platform/linux/eis/EisConnection.h"
#endif

namespace quillfern::platform {

// Whether the desktop lets the remote-desktop session inject, which its user
// answers in the desktop's own dialog, and may be asked again once declined
// or ended.
class PortalInputPermission final : public control::InputPermission, public control::PermissionQuestion {
public:
    // Both must outlive the permission.
    PortalInputPermission(portal::RemoteDesktopSession &session, const portal::ClipboardPaste &paste);

    bool canInjectInput() const override;
    QString refusalTextKey() const override;
    QString failureReason() const override;
    QString limitationTextKey() const override;
    control::PermissionQuestion *question() override { return this; }

    bool canAskAgain() const override;
    void askAgain() override;

private:
    portal::RemoteDesktopSession &m_session;
    const portal::ClipboardPaste &m_paste;
};

// The desktop's remote-desktop portal, which asks its user and injects as
// the compositor's own input.
class PortalInputBackend final : public InputBackend {
public:
    PortalInputBackend(const SessionFacts &facts, const control::Clock &clock, control::Clipboard &toolkitClipboard,
                       const QDBusConnection &sessionBus);

    InputBackendKind kind() const override { return InputBackendKind::portal; }
    control::EventServices &events() override { return m_events; }
    control::PointerLocation &pointer() override { return m_pointer; }
    control::KeyboardLayout &layout() override { return m_layout; }
    control::Clipboard &clipboard() override { return m_clipboard; }
    control::InputPermission &permission() override { return m_permission; }
    QString description() const override;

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
    PortalInputPermission m_permission;
};

} // namespace quillfern::platform
