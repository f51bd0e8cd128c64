#pragma once

#include <QString>

class QWidget;

namespace quillfern::ui {

// Shows `window` in front and gives it the keyboard. Desktops that keep new
// windows from taking the focus (Plasma and GNOME on Wayland) let it when
// `activationToken` is one they issued, from a launcher or a notification;
// without a token the desktop may only mark the window as wanting attention.
void bringToFront(QWidget &window, const QString &activationToken);

} // namespace quillfern::ui
