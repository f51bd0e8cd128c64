/*
 * Shares the xkbcommon handles with this namespace and gives an XCB connection an owning handle
 * that disconnects it when destroyed.
 */
#pragma once

#include "platform/linux/xkb/XkbHandles.h"

#include <xcb/xcb.h>

#include <memory>

namespace quillfern::platform::x11 {

using xkb::XkbContextHandle;
using xkb::XkbKeymapHandle;
using xkb::XkbStateHandle;

struct XcbConnectionClose {
    void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
};

using XcbConnectionHandle = std::unique_ptr<xcb_connection_t, XcbConnectionClose>;

} // namespace quillfern::platform::x11
