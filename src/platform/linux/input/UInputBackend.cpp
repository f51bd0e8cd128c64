#include "platform/linux/input/UInputBackend.h"

#include "platform/linux/uinput/UInputDevice.h"

namespace quillfern::platform {

UInputPermission::UInputPermission(const uinput::UInputEventServices &events)
    : m_events(events)
{
}

bool UInputPermission::canInjectInput() const
{
    return m_events.canInjectInput();
}

QString UInputPermission::refusalTextKey() const
{
    return QString::fromLatin1(control::refusalTexts::uinput);
}

QString UInputPermission::failureReason() const
{
    return m_events.failureReason();
}

UInputBackend::UInputBackend(const SessionFacts &facts, const control::Clock &clock,
                             control::Clipboard &toolkitClipboard)
    : m_devicePath(facts.uinputPath)
    , m_clipboard(toolkitClipboard, facts.waylandDisplay, facts.x11Display)
    , m_keymap(facts.keyboard)
    , m_events([path = facts.uinputPath] { return uinput::UInputDevice::create(path); }, m_keymap, clock)
    , m_pointer(m_events)
    , m_layout(m_keymap)
    , m_permission(m_events)
{
    m_clipboard.watchDesktop();
}

QString UInputBackend::description() const
{
    return QStringLiteral("a virtual device, %1").arg(m_devicePath);
}

} // namespace quillfern::platform
