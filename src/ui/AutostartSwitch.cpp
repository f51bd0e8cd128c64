#include "ui/AutostartSwitch.h"

#include "platform/linux/autostart/AutostartEntry.h"

#include <QLoggingCategory>

namespace quillfern::ui {

namespace {

Q_LOGGING_CATEGORY(autostartLog, "quillfern.autostart")

} // namespace

AutostartSwitch::AutostartSwitch(const platform::AutostartEntry &entry, QObject *parent)
    : QObject(parent)
    , m_entry(entry)
    , m_enabled(entry.isEnabled())
{
}

void AutostartSwitch::refresh()
{
    m_enabled = m_entry.isEnabled();
    m_failed = false;
    emit changed();
}

void AutostartSwitch::toggle()
{
    QString error;
    m_failed = !m_entry.setEnabled(!m_enabled, &error);
    if (m_failed) {
        qCWarning(autostartLog, "%s", qPrintable(error));
    }
    m_enabled = m_entry.isEnabled();
    emit changed();
}

} // namespace quillfern::ui
