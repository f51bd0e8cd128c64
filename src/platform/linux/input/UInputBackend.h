#pragma once

#include "platform/linux/input/InputBackend.h"
#include "platform/linux/input/TrackedPointerLocation.h"
#include "platform/linux/input/UnsharedClipboard.h"
#include "platform/linux/uinput/UInputEventServices.h"
#include "platform/linux/xkb/CompiledKeymap.h"
#include "platform/linux/xkb/KeymapLayout.h"

namespace quillfern::platform {

// Whether the virtual device takes input. Access to it is granted by a udev
// rule, outside the session, so nobody can be asked.
class UInputPermission final : public control::InputPermission {
public:
    explicit UInputPermission(const uinput::UInputEventServices &events);

    bool canInjectInput() const override;
    QString refusalTextKey() const override;
    QString failureReason() const override;

private:
    const uinput::UInputEventServices &m_events;
};

// A virtual device of the kernel, for a Wayland session (or one without any
// display) whose desktop offers no remote-desktop portal.
class UInputBackend final : public InputBackend {
public:
    UInputBackend(const SessionFacts &facts, const control::Clock &clock, control::Clipboard &toolkitClipboard);

    InputBackendKind kind() const override { return InputBackendKind::uinput; }
    control::EventServices &events() override { return m_events; }
    control::PointerLocation &pointer() override { return m_pointer; }
    control::KeyboardLayout &layout() override { return m_layout; }
    control::Clipboard &clipboard() override { return m_clipboard; }
    control::InputPermission &permission() override { return m_permission; }
    QString description() const override;

private:
    const QString m_devicePath;
    UnsharedClipboard m_clipboard;
    xkb::CompiledKeymap m_keymap;
    uinput::UInputEventServices m_events;
    TrackedPointerLocation m_pointer;
    xkb::KeymapLayout m_layout;
    UInputPermission m_permission;
};

} // namespace quillfern::platform
