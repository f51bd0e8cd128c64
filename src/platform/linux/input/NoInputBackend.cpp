#include "platform/linux/input/NoInputBackend.h"

namespace quillfern::platform {

NoInputBackend::NoInputBackend(const SessionFacts &facts, control::Clipboard &toolkitClipboard)
    : m_clipboard(toolkitClipboard)
    , m_keymap(facts.keyboard)
    , m_layout(m_keymap)
    , m_permission(QStringLiteral("no portal of the desktop offers remote desktop and %1 cannot be written")
                       .arg(facts.uinputPath))
{
}

} // namespace quillfern::platform
