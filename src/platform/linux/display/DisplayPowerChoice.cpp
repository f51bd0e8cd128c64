#include "platform/linux/display/DisplayPowerChoice.h"

#include "platform/linux/display/DesktopDisplayPower.h"
#include "platform/linux/display/X11DisplayPower.h"
#include "platform/linux/x11/X11Connection.h"

namespace quillfern::platform::display {

namespace {

// The X server's display power on a connection of its own, so that the check
// for refused requests after a toggle counts none of the input's.
class X11SessionDisplayPower final : public control::DisplayPower {
public:
    explicit X11SessionDisplayPower(const QByteArray &displayName)
        : m_connection(displayName)
        , m_power(m_connection)
    {
    }

    void toggleDisplaySleep() override { m_power.toggleDisplaySleep(); }

private:
    x11::X11Connection m_connection;
    X11DisplayPower m_power;
};

} // namespace

std::unique_ptr<control::DisplayPower> createDisplayPower(const SessionFacts &facts, QDBusConnection sessionBus)
{
    if (needsWaylandInput(facts)) {
        return std::make_unique<DesktopDisplayPower>(std::move(sessionBus));
    }
    return std::make_unique<X11SessionDisplayPower>(facts.x11Display);
}

} // namespace quillfern::platform::display
