#!/usr/bin/env bash
# The whole program on GNOME 43 (Debian 12) on Wayland, under a headless gnome-shell with the real
# portal and GNOME's backend: no program can read the clipboard there without the keyboard focus,
# so Tavro must say that it cannot work here and what helps ("GNOME on Xorg"), in its status and in
# the command trigger's answer, and must ask for no consent: no remote-desktop session, no dialog.
#   tests/e2e/gnome_cannot_work_test.sh BUILD_DIR
# Run as an unprivileged user in its own D-Bus session; the service listens on that user's socket.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/tavro_session.sh"
# shellcheck source-path=SCRIPTDIR
source "$here/sway_session.sh"
# shellcheck source-path=SCRIPTDIR
source "$here/gnome_session.sh"

# shellcheck disable=SC1111  # the product's own quotation marks
readonly CANNOT_WORK_STATUS="⚠ Tavro virker ikke her – log ind med “GNOME on Xorg”"

# --- The desktop session, as the unprivileged user inside its own D-Bus session. ---------------
if [ "${1:-}" = --session ]; then
  gnome_session_start "$2" "$3"
  start_wayland_tavro
  wait_until 20000 log_has "Wayland: Tavro cannot work on this desktop; only an X11 session helps" ||
    fail "Tavro did not find that it cannot work on GNOME 43"
  grep -F "Wayland: missing:" "$log"

  echo "== the command trigger gives the real reason"
  command_status() {
    "$build_dir/src/app/tavro" --correct-selection >"$session_dir/command.out" 2>&1
    echo $?
  }
  # Until Tavro is ready the command answers that it is still starting (4).
  command_refuses_as_unusable() { [ "$(command_status)" = 6 ]; }
  wait_until 30000 command_refuses_as_unusable ||
    fail "tavro --correct-selection ended with status $(command_status): $(cat "$session_dir/command.out")"
  grep -qF "GNOME on Xorg" "$session_dir/command.out" || fail "the command said: $(cat "$session_dir/command.out")"
  echo "ok: status 6: $(cat "$session_dir/command.out")"

  echo "== the status says it, as a desktop notification (stock GNOME has no tray)"
  notified() { grep -A12 'member=Notify$' "$session_dir/bus.log" | grep -qF "$CANNOT_WORK_STATUS"; }
  wait_until 20000 notified || fail "no notification said \"$CANNOT_WORK_STATUS\""
  echo "ok: notified \"$CANNOT_WORK_STATUS\""

  echo "== no consent asked, no session opened"
  for interface in org.freedesktop.portal.RemoteDesktop org.freedesktop.impl.portal.RemoteDesktop \
    org.freedesktop.portal.GlobalShortcuts; do
    calls=$(portal_calls "$interface")
    [ -z "$calls" ] || fail "Tavro called $interface: $calls"
  done
  ! log_has "remote-desktop session started" || fail "Tavro opened a remote-desktop session"
  echo "ok: no call reached the RemoteDesktop or GlobalShortcuts portal"
  exit 0
fi

# --- The outer test, as whoever runs it: the correction service and the private directories. ---
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build_dir=$(cd "$1" && pwd)
gnome_session_check_tools

# The service runs as the session's user, in that user's own runtime folder.
sway_session_with_service

sway_session_run "$session_dir" dbus-run-session -- bash "$0" --session "$build_dir" "$session_dir"
