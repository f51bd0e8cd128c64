#pragma once

#include "control/SystemServices.h"
#include "platform/linux/x11/X11Connection.h"

namespace quillfern::platform::display {

// Puts the monitors to sleep through DPMS. Servers without DPMS, such as
// nested and virtual ones, get their screen saver blanked instead, which is
// what a user of such a server sees as the display sleeping. A server with
// neither is left alone.
class X11DisplayPower : public control::DisplayPower {
public:
    enum class Mechanism { none, dpms, screenSaver };

    // Looks up once what the server behind `connection` offers.
    explicit X11DisplayPower(x11::X11Connection &connection);

    void toggleDisplaySleep() override;

private:
    void toggleDpms();
    void toggleScreenSaver();

    x11::X11Connection &m_connection;
    Mechanism m_mechanism = Mechanism::none;
};

} // namespace quillfern::platform::display
