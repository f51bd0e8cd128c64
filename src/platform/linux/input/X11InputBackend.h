#pragma once

#include "platform/linux/input/InputBackend.h"
#include "platform/linux/x11/X11Connection.h"
#include "platform/linux/x11/X11EventServices.h"
#include "platform/linux/x11/X11PointerLocation.h"
#include "platform/linux/xkb/KeymapLayout.h"

namespace quillfern::platform {

// Whether the X server lets this process inject: it offers XTEST or it does
// not, and nobody can be asked.
class X11InputPermission final : public control::InputPermission {
public:
    explicit X11InputPermission(const x11::X11Connection &display);

    bool canInjectInput() const override;
    QString refusalTextKey() const override;
    QString failureReason() const override;

private:
    const x11::X11Connection &m_display;
};

// XTest on the X server of an X11 session, which reaches every client there.
class X11InputBackend final : public InputBackend {
public:
    // `toolkitClipboard` is the session's clipboard, seen by every client.
    X11InputBackend(const QByteArray &displayName, const control::Clock &clock, control::Clipboard &toolkitClipboard);

    InputBackendKind kind() const override { return InputBackendKind::x11; }
    control::EventServices &events() override { return m_events; }
    control::PointerLocation &pointer() override { return m_pointer; }
    control::KeyboardLayout &layout() override { return m_layout; }
    control::Clipboard &clipboard() override { return m_clipboard; }
    control::InputPermission &permission() override { return m_permission; }
    QString description() const override;

private:
    control::Clipboard &m_clipboard;
    x11::X11Connection m_display;
    x11::X11EventServices m_events;
    x11::X11PointerLocation m_pointer;
    xkb::KeymapLayout m_layout;
    X11InputPermission m_permission;
};

} // namespace quillfern::platform
