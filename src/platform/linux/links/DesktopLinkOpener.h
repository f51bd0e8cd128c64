#pragma once

#include "control/LinkOpener.h"

namespace quillfern::platform::links {

// Hands the address to the desktop as xdg-open does: through the OpenURI
// portal in a sandbox, otherwise to the user's default browser.
class DesktopLinkOpener : public control::LinkOpener {
public:
    bool openLink(const QUrl &address) override;
};

} // namespace quillfern::platform::links
