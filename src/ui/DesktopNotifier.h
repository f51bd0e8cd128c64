#pragma once

#include <QString>

namespace quillfern::ui {

// Shows a passing message through the desktop's notification service.
class DesktopNotifier {
public:
    // False when the session has no notification service to show it.
    bool notify(const QString &summary, const QString &body) const;
};

} // namespace quillfern::ui
