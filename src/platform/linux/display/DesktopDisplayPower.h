#pragma once

#include "control/SystemServices.h"

#include <QDBusConnection>

namespace quillfern::platform::display {

// Display sleep on a Wayland session, where only the compositor may switch
// the monitors off: asked of GNOME's display configuration service (its
// power-save mode) or of Plasma's power management (its "Turn Off Screen"
// action, after which the phone's next input wakes the display). On other
// desktops it does nothing. The bus calls never wait on the desktop.
class DesktopDisplayPower : public control::DisplayPower {
public:
    explicit DesktopDisplayPower(QDBusConnection sessionBus);

    void toggleDisplaySleep() override;

private:
    void toggleGnomePowerSave();

    QDBusConnection m_bus;
};

} // namespace quillfern::platform::display
