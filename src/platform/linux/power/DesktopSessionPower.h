#pragma once

#include "control/SessionPower.h"

#include <QDBusConnection>
#include <QObject>

namespace quillfern::platform::power {

// Power actions through logind and the desktop's session manager, each a
// bus call that never waits on the desktop:
// - the screen lock is logind's Lock of this session, which every desktop's
//   locker obeys (GNOME Shell, Plasma, xfce4-screensaver, light-locker and
//   xss-lock alike) and which needs no authorization for one's own session;
// - suspend, restart and power off are logind's, offered as its CanSuspend,
//   CanReboot and CanPowerOff say, and asked interactively, so that where
//   the machine's policy wants a password the desktop's own agent asks the
//   user at the computer instead of logind refusing outright;
// - log out is the desktop session manager's (GNOME's, also MATE's and
//   Budgie's; Plasma's; Xfce's), never logind's TerminateSession: that one
//   ends every program of the session at once, and with them any work not
//   saved, where a session manager lets programs save or ask first. A
//   desktop without a session manager known here offers no log out.
class DesktopSessionPower : public control::SessionPower {
public:
    // The system bus is where logind runs; the session bus, the desktop.
    DesktopSessionPower(QDBusConnection systemBus, QDBusConnection sessionBus);

    void findOfferedActions(Offered offered) override;
    void perform(control::PowerAction action, Done done) override;

private:
    bool logindRuns() const;
    void performThroughLogind(control::PowerAction action, Done done);
    void logOut(Done done);
    void call(QDBusConnection bus, const QDBusMessage &message, Done done);

    QDBusConnection m_system;
    QDBusConnection m_session;
    // Parent of every call still waiting, so none answers into a gone object.
    QObject m_calls;
};

} // namespace quillfern::platform::power
