#pragma once

#include <QObject>

namespace quillfern::platform {
class AutostartEntry;
}

namespace quillfern::ui {

// The panel's "start with my session" row: whether the session starts
// Quillfern, read again each time the panel opens since the user may change
// it elsewhere, and whether the last change failed.
class AutostartSwitch : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)

public:
    explicit AutostartSwitch(const platform::AutostartEntry &entry, QObject *parent = nullptr);

    bool enabled() const { return m_enabled; }
    bool failed() const { return m_failed; }

    // Reads the entry's state and forgets an earlier failure.
    Q_INVOKABLE void refresh();
    // Turns the entry on or off; a failure leaves the state as the file
    // has it, is logged, and shows until the panel opens again.
    Q_INVOKABLE void toggle();

signals:
    void changed();

private:
    const platform::AutostartEntry &m_entry;
    bool m_enabled = false;
    bool m_failed = false;
};

} // namespace quillfern::ui
