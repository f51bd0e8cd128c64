#pragma once

#include <xkbcommon/xkbcommon.h>

#include <memory>

namespace quillfern::platform::xkb {

struct XkbContextRelease {
    void operator()(xkb_context *context) const { xkb_context_unref(context); }
};
struct XkbKeymapRelease {
    void operator()(xkb_keymap *keymap) const { xkb_keymap_unref(keymap); }
};
struct XkbStateRelease {
    void operator()(xkb_state *state) const { xkb_state_unref(state); }
};

using XkbContextHandle = std::unique_ptr<xkb_context, XkbContextRelease>;
using XkbKeymapHandle = std::unique_ptr<xkb_keymap, XkbKeymapRelease>;
using XkbStateHandle = std::unique_ptr<xkb_state, XkbStateRelease>;

} // namespace quillfern::platform::xkb
