# shellcheck shell=bash
# A headless GNOME 43 session for the whole-program test (sourced, not run, after tavro_session.sh
# and sway_session.sh, whose user, run and helpers it shares): gnome-shell as a headless Wayland
# compositor with a virtual monitor, the real xdg-desktop-portal with GNOME's backend, and a bus
# monitor that records every call Tavro makes. gnome_session_start runs inside the session's own
# D-Bus session.

# build_dir and session_dir come from wayland_session_helpers (sway_session.sh).
# shellcheck disable=SC2154
readonly GNOME_PORTAL_BACKEND=/usr/libexec/xdg-desktop-portal-gnome
readonly GNOME_PORTAL=/usr/libexec/xdg-desktop-portal

# gnome_session_check_tools: the programs the session needs, or a clear error.
gnome_session_check_tools() {
  skip_unless_debian_12 "GNOME 43"
  sway_session_check_tools
  local tool
  for tool in gnome-shell dbus-daemon dbus-monitor "$GNOME_PORTAL_BACKEND" "$GNOME_PORTAL"; do
    command -v "$tool" >/dev/null || { echo "error: $tool is missing; install gnome-shell xdg-desktop-portal-gnome" >&2; exit 1; }
  done
}

# gnome_bus_has NAME: whether NAME has an owner on the session bus.
gnome_bus_has() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

# gnome_session_start BUILD_DIR SESSION_DIR (inside the session): a stand-in system bus,
# gnome-shell, the portal and its GNOME backend, and the bus monitor writing to
# $session_dir/bus.log. Defines the session's helpers and ends everything it starts on exit.
gnome_session_start() {
  wayland_session_helpers "$1" "$2"
  export XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
  # gnome-shell ends at start when the machine has seats but no system bus answers; a private one
  # stands in for it.
  dbus-daemon --session --nofork --address="unix:path=$XDG_RUNTIME_DIR/system_bus" \
    >"$session_dir/system_bus.out" 2>&1 &
  pids+=($!)
  export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/system_bus"
  wait_until 10000 test -S "$XDG_RUNTIME_DIR/system_bus" || fail "the stand-in system bus did not start"

  dbus-monitor >"$session_dir/bus.log" 2>&1 &
  pids+=($!)
  gnome-shell --headless --wayland --no-x11 --virtual-monitor 1024x600 \
    --wayland-display=tavro-gnome >"$session_dir/gnome_shell.out" 2>&1 &
  pids+=($!)
  export WAYLAND_DISPLAY=tavro-gnome
  shell_version() {
    gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
      --method org.freedesktop.DBus.Properties.Get org.gnome.Shell ShellVersion 2>/dev/null
  }
  wait_until 60000 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "gnome-shell did not open its socket"
  wait_until 60000 shell_version >/dev/null || fail "gnome-shell did not come up on the session bus"
  echo "gnome-shell $(shell_version)"

  # Only GNOME's backend, as on a GNOME system: the portal would otherwise try every backend installed.
  mkdir -p "$session_dir/portals"
  cp /usr/share/xdg-desktop-portal/portals/gnome.portal "$session_dir/portals/"
  "$GNOME_PORTAL_BACKEND" >"$session_dir/portal_gnome.out" 2>&1 &
  pids+=($!)
  wait_until 60000 gnome_bus_has org.freedesktop.impl.portal.desktop.gnome || fail "GNOME's portal backend did not start"
  XDG_DESKTOP_PORTAL_DIR="$session_dir/portals" "$GNOME_PORTAL" >"$session_dir/portal.out" 2>&1 &
  pids+=($!)
  wait_until 20000 gnome_bus_has org.freedesktop.portal.Desktop || fail "the portal did not start"
}

# portal_calls INTERFACE: the method calls recorded so far on the portal's INTERFACE, one a line.
portal_calls() {
  grep -F "interface=$1;" "$session_dir/bus.log" | grep '^method call' || true
}
