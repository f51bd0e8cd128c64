#include "platform/linux/input/XwaylandFallbackClipboard.h"

#include "platform/linux/x11/ClipboardSelection.h"

#include <QLoggingCategory>

#include <utility>

namespace quillfern::platform {

namespace {

Q_LOGGING_CATEGORY(clipboardLog, "quillfern.clipboard")

} // namespace

XwaylandFallbackClipboard::XwaylandFallbackClipboard(control::Clipboard &toolkitClipboard, QByteArray displayName)
    : m_toolkitClipboard(toolkitClipboard)
    , m_displayName(std::move(displayName))
{
}

XwaylandFallbackClipboard::~XwaylandFallbackClipboard() = default;

void XwaylandFallbackClipboard::watchXwayland()
{
    if (m_selection || m_server == Server::other) {
        return;
    }
    auto selection = std::make_unique<x11::ClipboardSelection>(m_displayName);
    const QString display = QString::fromLocal8Bit(m_displayName);
    if (!selection->isWatching()) {
        m_server = Server::other;
        qCInfo(clipboardLog, "copies are seen only as the toolkit sees them: %s",
               qPrintable(selection->failureReason()));
        return;
    }
    if (!selection->isXwayland()) {
        m_server = Server::other;
        qCInfo(clipboardLog, "copies are seen only as the toolkit sees them: DISPLAY=%s is no Xwayland",
               qPrintable(display));
        return;
    }
    if (m_server == Server::notAsked) {
        qCInfo(clipboardLog, "copies are seen through the clipboard of Xwayland on DISPLAY=%s", qPrintable(display));
    }
    m_server = Server::xwayland;
    m_selection = std::move(selection);
}

void XwaylandFallbackClipboard::stopWatching()
{
    if (m_selection) {
        m_earlierChanges += m_selection->changeCount();
        m_selection.reset();
    }
}

bool XwaylandFallbackClipboard::watchesXwayland() const
{
    return m_selection && m_selection->isWatching();
}

std::int64_t XwaylandFallbackClipboard::changeCount()
{
    const std::int64_t selectionChanges = m_selection ? m_selection->changeCount() : 0;
    return m_toolkitClipboard.changeCount() + m_earlierChanges + selectionChanges;
}

bool XwaylandFallbackClipboard::hasText()
{
    return watchesXwayland() ? m_selection->hasText() : m_toolkitClipboard.hasText();
}

} // namespace quillfern::platform
