#pragma once

// Where the desktop's portal answers on the session bus, and the interfaces
// of its remote desktop and of the clipboard that a remote-desktop session
// may share.
namespace quillfern::platform::portal::names {

inline constexpr char service[] = "org.freedesktop.portal.Desktop";
inline constexpr char objectPath[] = "/org/freedesktop/portal/desktop";
inline constexpr char remoteDesktop[] = "org.freedesktop.portal.RemoteDesktop";
inline constexpr char request[] = "org.freedesktop.portal.Request";
inline constexpr char session[] = "org.freedesktop.portal.Session";
inline constexpr char clipboard[] = "org.freedesktop.portal.Clipboard";

} // namespace quillfern::platform::portal::names
