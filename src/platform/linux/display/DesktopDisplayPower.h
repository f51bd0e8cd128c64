#pragma once

#include "control/SystemServices.h"

#include <QDBusConnection>
#include <QObject>

namespace quillfern::platform::display {

// Display sleep on a Wayland session, where only the compositor may switch
// the monitors off: asked of GNOME's display configuration service (its
// power-save mode) or of Plasma's power management. Plasma's tells nobody
// whether the screens are off, and its "Turn Off Screen" action only ever
// turns them off: so the toggle after one that turned them off asks it to
// wake them, as kwin wakes them at the user's next input too (then that
// toggle changes nothing, and the one after turns them off again). On other
// desktops it does nothing. The bus calls never wait on the desktop.
class DesktopDisplayPower : public control::DisplayPower {
public:
    explicit DesktopDisplayPower(QDBusConnection sessionBus);

    void toggleDisplaySleep() override;

private:
    void toggleGnomePowerSave();
    void togglePlasmaScreens();

    QDBusConnection m_bus;
    // Whether the last toggle on Plasma, unless Plasma refused it, turned
    // the screens off.
    bool m_plasmaTurnedOff = false;
    // Parent of the calls waiting for Plasma's answer, which end with it.
    QObject m_calls;
};

} // namespace quillfern::platform::display
