#pragma once

#include "control/Clipboard.h"

#include <QByteArray>

#include <cstdint>
#include <memory>

namespace quillfern::platform {

namespace x11 {
class ClipboardSelection;
}

// The clipboard of a Wayland session whose desktop shares none with this
// program. GNOME tells a Wayland program of a copy only while it has the
// keyboard focus, so the toolkit's view never changes; but mutter keeps
// Xwayland's CLIPBOARD selection in step with the Wayland clipboard and tells
// every X client of it, focused or not. So where DISPLAY leads to Xwayland,
// its selection's owners count as changes and its TARGETS say whether it
// holds text; elsewhere, and when Xwayland goes away, the toolkit's view
// serves. The toolkit's changes always count, so the count only ever grows.
//
// Nothing is connected until watchXwayland(): on a desktop that starts
// Xwayland on demand (GNOME under systemd), connecting to DISPLAY starts it.
class XwaylandFallbackClipboard final : public control::Clipboard {
public:
    // `toolkitClipboard` must outlive this one; `displayName` is what
    // DISPLAY says.
    XwaylandFallbackClipboard(control::Clipboard &toolkitClipboard, QByteArray displayName);
    ~XwaylandFallbackClipboard() override;

    XwaylandFallbackClipboard(const XwaylandFallbackClipboard &) = delete;
    XwaylandFallbackClipboard &operator=(const XwaylandFallbackClipboard &) = delete;

    // Watches Xwayland's selection from now on, when DISPLAY leads to
    // Xwayland; the server is asked only the first time. Logs which way
    // copies are seen.
    void watchXwayland();
    // Lets go of Xwayland, as when the desktop shares its clipboard after
    // all; watchXwayland() takes it up again.
    void stopWatching();
    // Whether Xwayland's selection serves now.
    bool watchesXwayland() const;

    std::int64_t changeCount() override;
    bool hasText() override;

private:
    enum class Server : std::uint8_t { notAsked, xwayland, other };

    control::Clipboard &m_toolkitClipboard;
    const QByteArray m_displayName;
    Server m_server = Server::notAsked;
    std::unique_ptr<x11::ClipboardSelection> m_selection;
    // The changes that a selection watched before the current one saw.
    std::int64_t m_earlierChanges = 0;
};

} // namespace quillfern::platform
