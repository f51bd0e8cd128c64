#pragma once

#include "control/Clipboard.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace quillfern::platform {

namespace wayland {
class DataControlSelection;
}

namespace x11 {
class ClipboardSelection;
}

// The clipboard of a Wayland session whose desktop shares none with this
// program. A Wayland program hears of a copy only while it has the keyboard
// focus, so the toolkit's view never changes. Two watchers see every copy:
// - the compositor's data control, where it offers one (kwin, wlroots);
// - else Xwayland's CLIPBOARD selection, where DISPLAY leads to Xwayland:
//   mutter keeps it in step with the Wayland clipboard and tells every X
//   client of it, focused or not. (kwin shows a Wayland copy to X only while
//   an X window is active, which is why data control comes first.)
// The watcher's changes count and it says whether the clipboard holds text;
// without one, and when it goes away, the toolkit's view serves. The
// toolkit's changes always count, so the count only ever grows.
//
// Nothing is connected until watchDesktop(): on a desktop that starts
// Xwayland on demand (GNOME under systemd), connecting to DISPLAY starts it.
class UnsharedClipboard final : public control::Clipboard {
public:
    // `toolkitClipboard` must outlive this one; the names are what
    // WAYLAND_DISPLAY and DISPLAY say.
    UnsharedClipboard(control::Clipboard &toolkitClipboard, QByteArray waylandDisplayName, QByteArray x11DisplayName);
    ~UnsharedClipboard() override;

    UnsharedClipboard(const UnsharedClipboard &) = delete;
    UnsharedClipboard &operator=(const UnsharedClipboard &) = delete;

    // Watches the desktop's clipboard from now on, through the first
    // watcher that sees it; the desktop is asked only the first time. Logs
    // which way copies are seen.
    void watchDesktop();
    // Lets go of the watcher, as when the desktop shares its clipboard
    // after all; watchDesktop() takes it up again.
    void stopWatching();
    // Whether a watcher serves now.
    bool watchesDesktop() const;

    std::int64_t changeCount() override;
    bool hasText() override;

private:
    enum class Road : std::uint8_t { notAsked, dataControl, xwayland, none };

    // Each takes up its watcher where it sees the desktop's copies, or says
    // why it does not.
    bool watchDataControl(QString &whyNot);
    bool watchXwayland(QString &whyNot);
    // The watcher taken up, whether or not it still sees the desktop.
    control::Clipboard *held() const;
    // The watcher that serves now, if any.
    control::Clipboard *watcher() const;

    control::Clipboard &m_toolkitClipboard;
    const QByteArray m_waylandDisplayName;
    const QByteArray m_x11DisplayName;
    Road m_road = Road::notAsked;
    std::unique_ptr<wayland::DataControlSelection> m_dataControl;
    std::unique_ptr<x11::ClipboardSelection> m_xwayland;
    // The changes that watchers before the current one saw.
    std::int64_t m_earlierChanges = 0;
};

} // namespace quillfern::platform
