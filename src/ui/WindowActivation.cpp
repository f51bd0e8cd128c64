#include "ui/WindowActivation.h"

#include <QGuiApplication>
#include <QWidget>

namespace quillfern::ui {

void bringToFront(QWidget &window, const QString &activationToken)
{
    if (!activationToken.isEmpty() && QGuiApplication::platformName() == QLatin1String("wayland")) {
        // Qt's Wayland platform hands the compositor the token it finds here
        // with the next activation, once, and clears it.
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
    }
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace quillfern::ui
