#pragma once

#include "platform/linux/input/InputBackend.h"
#include "platform/linux/xkb/CompiledKeymap.h"
#include "platform/linux/xkb/KeymapLayout.h"

namespace quillfern::platform {

// A session that no way in reaches: it is Wayland (or has no display), no
// portal offers remote desktop and the virtual device cannot be written.
// Nothing is injected and the user is told why; the phone still reads the
// keyboard's labels from the layout the session starts with. Nothing is
// asked of the desktop either, its clipboard included, since no copy is ever
// posted.
class NoInputBackend final : public InputBackend {
public:
    // `toolkitClipboard` must outlive the backend.
    NoInputBackend(const SessionFacts &facts, control::Clipboard &toolkitClipboard);

    InputBackendKind kind() const override { return InputBackendKind::none; }
    control::EventServices &events() override { return m_events; }
    control::PointerLocation &pointer() override { return m_pointer; }
    control::KeyboardLayout &layout() override { return m_layout; }
    control::Clipboard &clipboard() override { return m_clipboard; }
    control::InputPermission &permission() override { return m_permission; }
    QString description() const override { return QStringLiteral("no way into the session"); }

private:
    class RefusedEvents final : public control::EventServices {
    public:
        bool post(const control::SynthesizedEvent &, control::PhoneId) override { return false; }
        void endPhone(control::PhoneId) override {}
        void releaseAll() override {}
        bool isOverloaded(control::PhoneId) const override { return false; }
    };

    // Nothing moves the pointer, so it stays where a phone starts from.
    class UnmovedPointer final : public control::PointerLocation {
    public:
        control::Point cursorLocation() override { return {}; }
    };

    class Refusal final : public control::InputPermission {
    public:
        explicit Refusal(QString reason)
            : m_reason(std::move(reason))
        {
        }

        bool canInjectInput() const override { return false; }
        // The card names both ways in: the portal and the udev rule.
        QString refusalTextKey() const override { return QString::fromLatin1(control::refusalTexts::uinput); }
        QString failureReason() const override { return m_reason; }

    private:
        const QString m_reason;
    };

    control::Clipboard &m_clipboard;
    xkb::CompiledKeymap m_keymap;
    xkb::KeymapLayout m_layout;
    RefusedEvents m_events;
    UnmovedPointer m_pointer;
    Refusal m_permission;
};

} // namespace quillfern::platform
