#include "platform/linux/input/InputBackend.h"

#include "platform/linux/input/NoInputBackend.h"
#include "platform/linux/input/PortalInputBackend.h"
#include "platform/linux/input/UInputBackend.h"
#include "platform/linux/input/X11InputBackend.h"

namespace quillfern::platform {

InputBackendKind chooseInputBackend(const SessionFacts &facts)
{
    if (!needsWaylandInput(facts)) {
        return InputBackendKind::x11;
    }
    if (facts.remoteDesktopPortalVersion > 0) {
        return InputBackendKind::portal;
    }
    return facts.uinputWritable ? InputBackendKind::uinput : InputBackendKind::none;
}

std::unique_ptr<InputBackend> createInputBackend(const SessionFacts &facts, const InputBackendServices &services)
{
    switch (chooseInputBackend(facts)) {
    case InputBackendKind::x11:
        return std::make_unique<X11InputBackend>(facts.x11Display, services.clock, services.toolkitClipboard);
    case InputBackendKind::portal:
        return std::make_unique<PortalInputBackend>(facts, services.clock, services.toolkitClipboard,
                                                    services.sessionBus);
    case InputBackendKind::uinput:
        return std::make_unique<UInputBackend>(facts, services.clock, services.toolkitClipboard);
    case InputBackendKind::none:
        break;
    }
    return std::make_unique<NoInputBackend>(facts, services.toolkitClipboard);
}

} // namespace quillfern::platform
