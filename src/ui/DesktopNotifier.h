#pragma once

#include <QString>

namespace quillfern::ui {

// Shows a passing message through the desktop's notification service.
class DesktopNotifier {
public:
    // Sends the message without waiting for it to be shown; false when the
    // session has no bus to send it on.
    bool notify(const QString &summary, const QString &body) const;
};

} // namespace quillfern::ui
