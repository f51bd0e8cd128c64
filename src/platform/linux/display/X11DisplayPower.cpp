#include "platform/linux/display/X11DisplayPower.h"

#include <QLoggingCategory>

#include <memory>

#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <X11/extensions/scrnsaver.h>

namespace quillfern::platform::display {

namespace {

Q_LOGGING_CATEGORY(displayLog, "quillfern.display")

X11DisplayPower::Mechanism mechanismOf(Display *display)
{
    int eventBase = 0;
    int errorBase = 0;
    // A server may carry the extension for a screen that cannot change power.
    if (DPMSQueryExtension(display, &eventBase, &errorBase) && DPMSCapable(display)) {
        return X11DisplayPower::Mechanism::dpms;
    }
    if (XScreenSaverQueryExtension(display, &eventBase, &errorBase)) {
        return X11DisplayPower::Mechanism::screenSaver;
    }
    return X11DisplayPower::Mechanism::none;
}

struct XFreeDeleter {
    void operator()(void *data) const { XFree(data); }
};

} // namespace

X11DisplayPower::X11DisplayPower(x11::X11Connection &connection)
    : m_connection(connection)
{
    if (m_connection.isOpen()) {
        m_mechanism = mechanismOf(m_connection.display());
    }
    if (m_mechanism == Mechanism::none) {
        qCInfo(displayLog, "the display server offers neither DPMS nor a screen saver: display sleep is off");
    }
}

void X11DisplayPower::toggleDisplaySleep()
{
    switch (m_mechanism) {
    case Mechanism::dpms:
        toggleDpms();
        break;
    case Mechanism::screenSaver:
        toggleScreenSaver();
        break;
    case Mechanism::none:
        break;
    }
}

void X11DisplayPower::toggleDpms()
{
    Display *display = m_connection.display();
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (!DPMSInfo(display, &level, &enabled)) {
        qCWarning(displayLog, "cannot read the display's power level");
        return;
    }
    // A server with DPMS turned off refuses to force a level.
    if (!enabled && !DPMSEnable(display)) {
        qCWarning(displayLog, "cannot turn DPMS on");
        return;
    }
    if (!DPMSForceLevel(display, level == DPMSModeOn ? DPMSModeOff : DPMSModeOn)) {
        qCWarning(displayLog, "cannot change the display's power level");
        return;
    }
    if (!m_connection.requestsSucceeded()) {
        qCWarning(displayLog, "the display server refused to change the display's power level");
    }
}

void X11DisplayPower::toggleScreenSaver()
{
    Display *display = m_connection.display();
    const std::unique_ptr<XScreenSaverInfo, XFreeDeleter> info(XScreenSaverAllocInfo());
    if (!info) {
        qCWarning(displayLog, "out of memory for the screen saver's state");
        return;
    }
    if (!XScreenSaverQueryInfo(display, DefaultRootWindow(display), info.get())) {
        qCWarning(displayLog, "cannot read the screen saver's state");
        return;
    }
    // Xlib queues the request and reports nothing: the round trip below tells.
    XForceScreenSaver(display, info->state == ScreenSaverOn ? ScreenSaverReset : ScreenSaverActive);
    if (!m_connection.requestsSucceeded()) {
        qCWarning(displayLog, "the display server refused to change the screen saver");
    }
}

} // namespace quillfern::platform::display
