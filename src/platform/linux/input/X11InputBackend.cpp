#include "platform/linux/input/X11InputBackend.h"

namespace quillfern::platform {

X11InputPermission::X11InputPermission(const x11::X11Connection &display)
    : m_display(display)
{
}

bool X11InputPermission::canInjectInput() const
{
    return m_display.canInjectInput();
}

QString X11InputPermission::refusalTextKey() const
{
    return QString::fromLatin1(control::refusalTexts::x11);
}

QString X11InputPermission::failureReason() const
{
    if (!m_display.isOpen()) {
        return QStringLiteral("cannot open the X display \u201c%1\u201d")
            .arg(QString::fromLocal8Bit(m_display.displayName()));
    }
    return canInjectInput() ? QString() : QStringLiteral("the X server does not offer the XTEST extension");
}

X11InputBackend::X11InputBackend(const QByteArray &displayName, const control::Clock &clock,
                                 control::Clipboard &toolkitClipboard)
    : m_clipboard(toolkitClipboard)
    , m_display(displayName)
    , m_events(m_display, clock)
    , m_pointer(m_display, m_events.device(), clock)
    , m_layout(m_events.keymap())
    , m_permission(m_display)
{
}

QString X11InputBackend::description() const
{
    return QStringLiteral("XTest on display %1").arg(QString::fromLocal8Bit(m_display.displayName()));
}

} // namespace quillfern::platform
