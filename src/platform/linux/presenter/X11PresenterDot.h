#pragma once

#include "control/PresenterPointer.h"

#include <QRasterWindow>

namespace quillfern::platform::presenter {

// The presenter's dot on X11: a small override-redirect window, so that no
// window manager places, decorates or focuses it, raised above everything
// when shown, full-screen slides included. Its input shape is empty, so
// clicks go to the window below, and it never takes the focus. Round by its
// shape where no compositor blends its ARGB pixels. Needs Qt on xcb.
class X11PresenterDot final : public control::PresenterPointer {
public:
    X11PresenterDot();

    void showAt(control::Point where) override;
    void hide() override;

    // The window, for those who check where it went and how it behaves.
    const QWindow &window() const { return m_window; }

private:
    class DotWindow final : public QRasterWindow {
    protected:
        void paintEvent(QPaintEvent *event) override;
    };

    DotWindow m_window;
};

} // namespace quillfern::platform::presenter
