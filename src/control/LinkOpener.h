#pragma once

#include <QUrl>

namespace quillfern::control {

// Opens a web page in the user's default browser.
class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // False when no browser could be started for it.
    virtual bool openLink(const QUrl &address) = 0;
};

} // namespace quillfern::control
