#pragma once

#include "control/PointerLocation.h"
#include "platform/linux/x11/X11Connection.h"

namespace quillfern::platform::x11 {

// Reads the pointer from the X server, in logical points; the connection must
// outlive it.
class X11PointerLocation final : public control::PointerLocation {
public:
    explicit X11PointerLocation(X11Connection &connection);

    control::Point cursorLocation() override;

private:
    X11Connection &m_connection;
};

} // namespace quillfern::platform::x11
