#include "platform/linux/input/UnsharedClipboard.h"

#include "platform/linux/wayland/DataControlSelection.h"
#include "platform/linux/x11/ClipboardSelection.h"

#include <QLoggingCategory>

#include <utility>

namespace quillfern::platform {

namespace {

Q_LOGGING_CATEGORY(clipboardLog, "quillfern.clipboard")

} // namespace

UnsharedClipboard::UnsharedClipboard(control::Clipboard &toolkitClipboard, QByteArray waylandDisplayName,
                                     QByteArray x11DisplayName)
    : m_toolkitClipboard(toolkitClipboard)
    , m_waylandDisplayName(std::move(waylandDisplayName))
    , m_x11DisplayName(std::move(x11DisplayName))
{
}

UnsharedClipboard::~UnsharedClipboard() = default;

void UnsharedClipboard::watchDesktop()
{
    if (m_dataControl || m_xwayland) {
        return;
    }
    QString whyNot;
    switch (m_road) {
    case Road::notAsked: {
        QString whyNotXwayland;
        if (watchDataControl(whyNot)) {
            m_road = Road::dataControl;
            qCInfo(clipboardLog, "copies are seen through the compositor's data control (%s)",
                   m_dataControl->protocol().constData());
        } else if (watchXwayland(whyNotXwayland)) {
            m_road = Road::xwayland;
            qCInfo(clipboardLog, "copies are seen through the clipboard of Xwayland on DISPLAY=%s",
                   m_x11DisplayName.constData());
        } else {
            m_road = Road::none;
            qCInfo(clipboardLog, "copies are seen only as the toolkit sees them: %s; %s", qPrintable(whyNot),
                   qPrintable(whyNotXwayland));
        }
        return;
    }
    case Road::dataControl:
        watchDataControl(whyNot);
        return;
    case Road::xwayland:
        watchXwayland(whyNot);
        return;
    case Road::none:
        return;
    }
}

bool UnsharedClipboard::watchDataControl(QString &whyNot)
{
    auto selection = std::make_unique<wayland::DataControlSelection>(m_waylandDisplayName);
    if (!selection->isWatching()) {
        whyNot = selection->failureReason();
        return false;
    }
    m_dataControl = std::move(selection);
    return true;
}

bool UnsharedClipboard::watchXwayland(QString &whyNot)
{
    auto selection = std::make_unique<x11::ClipboardSelection>(m_x11DisplayName);
    if (!selection->isWatching()) {
        whyNot = selection->failureReason();
        return false;
    }
    if (!selection->isXwayland()) {
        whyNot = QStringLiteral("DISPLAY=%1 is no Xwayland").arg(QString::fromLocal8Bit(m_x11DisplayName));
        return false;
    }
    m_xwayland = std::move(selection);
    return true;
}

void UnsharedClipboard::stopWatching()
{
    if (control::Clipboard *current = held()) {
        m_earlierChanges += current->changeCount();
    }
    m_dataControl.reset();
    m_xwayland.reset();
}

bool UnsharedClipboard::watchesDesktop() const
{
    return watcher() != nullptr;
}

control::Clipboard *UnsharedClipboard::held() const
{
    if (m_dataControl) {
        return m_dataControl.get();
    }
    return m_xwayland.get();
}

control::Clipboard *UnsharedClipboard::watcher() const
{
    if (m_dataControl && m_dataControl->isWatching()) {
        return m_dataControl.get();
    }
    if (m_xwayland && m_xwayland->isWatching()) {
        return m_xwayland.get();
    }
    return nullptr;
}

std::int64_t UnsharedClipboard::changeCount()
{
    control::Clipboard *current = held();
    return m_toolkitClipboard.changeCount() + m_earlierChanges + (current != nullptr ? current->changeCount() : 0);
}

bool UnsharedClipboard::hasText()
{
    control::Clipboard *current = watcher();
    return current != nullptr ? current->hasText() : m_toolkitClipboard.hasText();
}

} // namespace quillfern::platform
