# Starts a Wayland desktop private to this run, without a display or any
# service of the machine, so that tests can drive the real
# org.freedesktop.portal.RemoteDesktop:
#
#   gnome    a headless mutter as the compositor, its own session bus, and on
#            that bus xdg-desktop-portal with GNOME's backend; a helper keeps
#            a pointer and a keyboard in the seat between the portal's
#            sessions (see hold-input-devices.py)
#   plasma   kwin_wayland, its own session bus, and on that bus Plasma's
#            power management and xdg-desktop-portal with KDE's backend, in
#            the environment that startplasma-wayland gives a Plasma session.
#            kwin runs on its Wayland backend, its one output a window of a
#            headless mutter that stands in for the monitor, on a bus of its
#            own: kwin's virtual backend has outputs that cannot be switched
#            off, and display sleep must be seen.
#
# On both, a helper approves each dialog the portal shows, as the user would
# (approve-portal-dialogs.py).
#
# Source it after facilities.sh, whose wait_for it uses, then call
# start_wayland_portal gnome|plasma. It exports WAYLAND_DISPLAY,
# DBUS_SESSION_BUS_ADDRESS, XDG_RUNTIME_DIR, XDG_SESSION_TYPE and
# XDG_CURRENT_DESKTOP for the clients, and QUILLFERN_PORTAL_APPROVALS: a file
# holding the number of dialogs approved so far, which tells a test how often
# the portal asked. Where the GNOME desktop's mutter could start Xwayland,
# XWAYLAND_DISPLAY and XWAYLAND_XAUTHORITY hold what an X client of the
# desktop would find in DISPLAY and XAUTHORITY; they are empty otherwise.
# stop_facilities stops it all, or stop_wayland_portal on its own.

wayland_portal_desktop=
wayland_portal_compositor=
wayland_portal_dir=
wayland_portal_bus_group=
wayland_portal_compositor_pids=()
wayland_portal_host_bus_group=
wayland_portal_helper_pids=()
XWAYLAND_DISPLAY=
XWAYLAND_XAUTHORITY=

# The helpers need the system's python3, which has the GObject bindings, not
# whichever one PATH finds first.
wayland_portal_python=/usr/bin/python3

# Plasma's power management lives in the architecture's own folder.
wayland_portal_powerdevil=$(compgen -G '/usr/lib/*/libexec/org_kde_powerdevil' | head -n 1)
wayland_portal_powerdevil=${wayland_portal_powerdevil:-/usr/lib/x86_64-linux-gnu/libexec/org_kde_powerdevil}

# Each facility and the Debian package that brings it: a command, or a file
# by its full path.
wayland_portal_requirements=(
  "dbus-daemon:dbus"
  "gdbus:libglib2.0-bin"
  "/usr/libexec/xdg-desktop-portal:xdg-desktop-portal"
  "/usr/libexec/at-spi-bus-launcher:at-spi2-core"
)
# The desktops' own, read through a name reference in wayland_portal_missing.
# shellcheck disable=SC2034
wayland_portal_gnome_requirements=(
  "mutter:mutter"
  "/usr/libexec/xdg-desktop-portal-gnome:xdg-desktop-portal-gnome"
)
# KDE's backend finds its dialog's window in plasma-workspace's QML, and kwin
# grants the backend its Wayland interfaces only once it finds the backend's
# desktop entry through plasma-workspace's application menu. A headless mutter
# stands in for the monitor that kwin draws on.
# shellcheck disable=SC2034
wayland_portal_plasma_requirements=(
  "kwin_wayland:kwin-wayland"
  "mutter:mutter"
  "/usr/share/xdg-desktop-portal/portals/kde.portal:xdg-desktop-portal-kde"
  "/etc/xdg/menus/plasma-applications.menu:plasma-workspace"
  "$wayland_portal_powerdevil:powerdevil"
  "kscreen-doctor:libkscreen-bin"
)

wayland_portal_missing() {
  local desktop=$1 requirement name
  local -n desktop_requirements="wayland_portal_${desktop}_requirements"
  for requirement in "${wayland_portal_requirements[@]}" "${desktop_requirements[@]}"; do
    name=${requirement%%:*}
    if [[ $name == /* ]]; then
      [ -e "$name" ] || echo "${requirement#*:}"
    elif ! command -v "$name" >/dev/null; then
      echo "${requirement#*:}"
    fi
  done
  if ! "$wayland_portal_python" -c \
    'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi, Gio' \
    >/dev/null 2>&1; then
    echo "python3-gi gir1.2-atspi-2.0"
  fi
}

# The pids of the processes still running in one process group; the session
# bus and every service it starts share one. Zombies do not count: where
# nothing reaps the orphans, they stay listed after they have exited.
process_group_members() {
  local group=$1 stat line fields
  for stat in /proc/[0-9]*/stat; do
    { read -r line <"$stat"; } 2>/dev/null || continue
    # The command name is in parentheses and may hold spaces.
    read -ra fields <<<"${line##*) }"
    if [ "${fields[2]}" = "$group" ] && [ "${fields[0]}" != Z ]; then
      echo "${stat//[^0-9]/}"
    fi
  done
}

# mutter runs Xwayland as a GNOME session does, where it can: it keeps
# Xwayland's CLIPBOARD selection in step with the Wayland clipboard, which is
# how copies are seen on a desktop whose portal shares no clipboard. It
# gives up on the whole desktop unless the X socket folder may be written by
# everyone and has the sticky bit (the private host of ./scripts/test mounts
# such a folder), so elsewhere it runs without X.
xwayland_can_start() {
  local folder=/tmp/.X11-unix mode owner
  command -v Xwayland && [ -d "$folder" ] || return 1
  mode=$(stat -c %a "$folder") && owner=$(stat -c %u "$folder") || return 1
  (((8#$mode & 8#1022) == 8#1022)) && { [ "$owner" = "$(stat -c %u /tmp)" ] || [ "$owner" = "$(id -u)" ]; }
}

# mutter names the display in its log, and keeps the key to it in the
# runtime folder.
xwayland_answers() {
  XWAYLAND_DISPLAY=$(sed -n 's/.*Using public X11 display \([^,]*\),.*/\1/p' "$wayland_portal_dir/log" | tail -n 1)
  XWAYLAND_XAUTHORITY=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name '.mutter-Xwaylandauth.*' | head -n 1)
  [ -n "$XWAYLAND_DISPLAY" ] && [ -n "$XWAYLAND_XAUTHORITY" ] &&
    DISPLAY=$XWAYLAND_DISPLAY XAUTHORITY=$XWAYLAND_XAUTHORITY xdpyinfo
}

mutter_answers() {
  test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" &&
    gdbus introspect --session --dest org.gnome.Mutter.RemoteDesktop \
      --object-path /org/gnome/Mutter/RemoteDesktop
}

kwin_answers() {
  test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" &&
    gdbus introspect --session --dest org.kde.KWin --object-path /KWin
}

remote_desktop_portal_answers() {
  gdbus call --session --dest org.freedesktop.portal.Desktop \
    --object-path /org/freedesktop/portal/desktop \
    --method org.freedesktop.DBus.Properties.Get org.freedesktop.portal.RemoteDesktop version
}

# Runs a service of the desktop with what it takes from its environment:
# state and settings stay in the private folder and in memory, the C locale
# fixes the dialog's words that the approver looks for, and neither an X
# display nor the tests' choice of Qt platform (xcb) draws GTK or Qt away from
# Wayland. The bus hands its own environment to
# every service it starts. A Plasma session's services also get what
# startplasma-wayland sets for them, the application menu's name among it.
as_desktop_service() {
  local home=$wayland_portal_dir/home session=()
  if [ "$wayland_portal_desktop" = plasma ]; then
    session=(XDG_MENU_PREFIX=plasma- KDE_FULL_SESSION=true KDE_SESSION_VERSION=6)
  fi
  env -u DISPLAY -u QT_QPA_PLATFORM HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_STATE_HOME="$home/state" \
    GSETTINGS_BACKEND=memory LC_ALL=C.UTF-8 LANGUAGE= "${session[@]}" "$@"
}

# A headless mutter on the socket named WAYLAND_DISPLAY and the bus named
# DBUS_SESSION_BUS_ADDRESS, with the options given.
run_headless_mutter() {
  as_desktop_service mutter --headless --wayland "$@" \
    --virtual-monitor 1280x800 --wayland-display="$WAYLAND_DISPLAY" &
  wayland_portal_compositor_pids+=("$!")
  wait_for "mutter on $WAYLAND_DISPLAY" mutter_answers
}

start_mutter() {
  local x11=(--no-x11)
  if xwayland_can_start >/dev/null; then
    x11=()
  fi
  run_headless_mutter "${x11[@]}" || return 1
  if [ "${#x11[@]}" -eq 0 ]; then
    wait_for "Xwayland" xwayland_answers || return 1
    export XWAYLAND_DISPLAY XWAYLAND_XAUTHORITY
  fi

  "$wayland_portal_python" "$(dirname "${BASH_SOURCE[0]}")/hold-input-devices.py" >"$wayland_portal_dir/held" &
  wayland_portal_helper_pids+=("$!")
  wait_for "the held input devices" grep -q held "$wayland_portal_dir/held"
}

start_kwin() {
  local host_bus=unix:path=$XDG_RUNTIME_DIR/host-bus
  wayland_portal_host_bus_group=$(as_desktop_service dbus-daemon --session \
    --address="$host_bus" --fork --print-pid --nopidfile)
  if [ -z "$wayland_portal_host_bus_group" ]; then
    echo "error: the monitor's session bus did not start" >&2
    return 1
  fi
  # The monitor needs no Xwayland.
  DBUS_SESSION_BUS_ADDRESS=$host_bus WAYLAND_DISPLAY=wayland-monitor XDG_CURRENT_DESKTOP=GNOME \
    run_headless_mutter --no-x11 || return 1

  # kwin's one output is a window of the given size on the monitor's mutter.
  # No Xwayland starts without --xwayland, and no screen locker without a
  # greeter to unlock it.
  as_desktop_service kwin_wayland --wayland-display wayland-monitor --width 1280 --height 800 \
    --no-lockscreen --socket "$WAYLAND_DISPLAY" &
  wayland_portal_compositor_pids+=("$!")
  wait_for "kwin_wayland on $WAYLAND_DISPLAY" kwin_answers || return 1

  # Plasma's power management, which the session starts, and which switches
  # kwin's outputs off and on; its shortcuts are kwin's to call.
  as_desktop_service "$wayland_portal_powerdevil" &
  wayland_portal_helper_pids+=("$!")
  wait_for "Plasma's power management" powerdevil_answers
}

powerdevil_answers() {
  gdbus introspect --session --dest org.kde.Solid.PowerManagement --object-path /org/kde/Solid/PowerManagement &&
    gdbus call --session --dest org.kde.kglobalaccel --object-path /component/org_kde_powerdevil \
      --method org.kde.kglobalaccel.Component.shortcutNames | grep -q "Turn Off Screen"
}

# Each step says what failed; wait_for names what did not start.
launch_wayland_desktop() {
  local here
  here=$(dirname "${BASH_SOURCE[0]}")
  # The bus starts its own session (setsid), so its pid names the process
  # group of every service it starts.
  wayland_portal_bus_group=$(as_desktop_service dbus-daemon --session \
    --address="$DBUS_SESSION_BUS_ADDRESS" --fork --print-pid --nopidfile)
  if [ -z "$wayland_portal_bus_group" ]; then
    echo "error: the session bus did not start" >&2
    return 1
  fi

  "start_$wayland_portal_compositor" || return 1

  "$wayland_portal_python" "$here/approve-portal-dialogs.py" "$QUILLFERN_PORTAL_APPROVALS" &
  wayland_portal_helper_pids+=("$!")
  wait_for "the dialog approver" test -s "$QUILLFERN_PORTAL_APPROVALS" || return 1

  # The first call starts the portal and the desktop's backend.
  wait_for "the RemoteDesktop portal" remote_desktop_portal_answers
}

start_wayland_portal() {
  local desktop=${1:-gnome} missing dir
  case $desktop in
    gnome)
      wayland_portal_compositor=mutter
      XDG_CURRENT_DESKTOP=GNOME
      ;;
    plasma)
      wayland_portal_compositor=kwin
      XDG_CURRENT_DESKTOP=KDE
      ;;
    *)
      echo "error: no Wayland portal desktop is called $desktop (gnome or plasma)" >&2
      return 1
      ;;
  esac
  missing=$(wayland_portal_missing "$desktop" | tr '\n' ' ')
  if [ -n "$missing" ]; then
    echo "error: the $desktop Wayland portal desktop needs these Debian packages: $missing" >&2
    return 1
  fi
  wayland_portal_desktop=$desktop
  dir=$(mktemp -d "${TMPDIR:-/tmp}/quillfern-wayland.XXXXXX")
  chmod 700 "$dir"
  mkdir -p "$dir/home"
  wayland_portal_dir=$dir
  facility_undo+=(stop_wayland_portal)
  export XDG_RUNTIME_DIR=$dir/runtime
  export WAYLAND_DISPLAY=wayland-0
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
  export XDG_SESSION_TYPE=wayland
  export XDG_CURRENT_DESKTOP
  export QUILLFERN_PORTAL_APPROVALS=$dir/portal-approvals
  mkdir -m 700 "$XDG_RUNTIME_DIR"

  # Everything the desktop says goes to one log, shown when it fails.
  if ! launch_wayland_desktop 2>>"$dir/log" >>"$dir/log"; then
    echo "error: the Wayland portal desktop did not start; its log ends with:" >&2
    tail -n 40 "$dir/log" >&2
    stop_wayland_portal
    return 1
  fi
}

wait_for_group_exit() {
  local group=$1
  for _ in $(seq 1 50); do
    if [ -z "$(process_group_members "$group")" ]; then
      return 0
    fi
    sleep 0.1
  done
  echo "warning: processes of group $group did not stop: $(process_group_members "$group" | tr '\n' ' ')" >&2
}

stop_process() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || wait_for_exit "$1"
}

# Ends a session bus and every service it started, which share its process
# group; nothing when there is none.
stop_bus_group() {
  local group=$1
  [ -n "$group" ] || return 0
  kill -TERM -- "-$group" 2>/dev/null || true
  wait_for_group_exit "$group"
}

stop_wayland_portal() {
  local pid i
  # The helpers are clients of the bus and of the compositor; the bus's
  # services draw on the compositor: so the compositor goes last.
  for pid in "${wayland_portal_helper_pids[@]}"; do
    stop_process "$pid"
  done
  wayland_portal_helper_pids=()
  stop_bus_group "$wayland_portal_bus_group"
  wayland_portal_bus_group=
  # kwin draws on the monitor's mutter, which goes after it.
  for ((i = ${#wayland_portal_compositor_pids[@]} - 1; i >= 0; i--)); do
    stop_process "${wayland_portal_compositor_pids[i]}"
  done
  wayland_portal_compositor_pids=()
  stop_bus_group "$wayland_portal_host_bus_group"
  wayland_portal_host_bus_group=
  if [ -n "$wayland_portal_dir" ]; then
    # The document portal mounts a file system in the runtime folder; its
    # helper unmounts it when the portal ends, but a folder still mounted must
    # not be emptied.
    if mountpoint -q "$wayland_portal_dir/runtime/doc" 2>/dev/null; then
      fusermount3 -u "$wayland_portal_dir/runtime/doc" 2>/dev/null ||
        umount -l "$wayland_portal_dir/runtime/doc"
    fi
    rm -rf "$wayland_portal_dir"
    wayland_portal_dir=
  fi
}
