#pragma once

#include "control/KeyboardLayout.h"
#include "platform/linux/x11/LiveKeymap.h"

#include <QByteArray>

namespace quillfern::platform::x11 {

// What the keys type in the X server's current layout and active group.
class X11KeyboardLayout final : public control::KeyboardLayout {
public:
    explicit X11KeyboardLayout(const QByteArray &displayName);

    // Whether the server's keymap could be read at all.
    bool isValid() const { return m_keymap.isValid(); }

    QString textForKey(std::uint16_t virtualKey) override;

private:
    LiveKeymap m_keymap;
};

} // namespace quillfern::platform::x11
