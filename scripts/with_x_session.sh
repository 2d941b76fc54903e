#!/usr/bin/env bash
# Runs a command inside its own X server (Xvfb), D-Bus session and, unless --no-wm is given, a
# small window manager; everything it started is ended afterwards, whatever the outcome.
#   with_x_session.sh [--no-wm] [--size WxH] -- command args...
set -uo pipefail

wm=1
size=1280x1024
while [ $# -gt 0 ]; do
  case "$1" in
    --no-wm) wm=0; shift ;;
    --size) size=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
[ $# -gt 0 ] || { echo "usage: $0 [--no-wm] [--size WxH] -- command..." >&2; exit 2; }

if [ -e /.flatpak-info ]; then
  echo "error: /.flatpak-info exists; GLib programs would stall for ~50 s. Remove it first." >&2
  exit 1
fi

workdir=$(mktemp -d)
cleanup() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$workdir"
}
trap cleanup EXIT INT TERM

exec 3>"$workdir/display"
# No backing store: as on a desktop, a window shown again holds only what its program draws, not
# an image that the server kept from before it was hidden.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset -bs >"$workdir/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [ -s "$workdir/display" ] && break
  sleep 0.05
done
exec 3>&-
display_number=$(head -n1 "$workdir/display")
[ -n "$display_number" ] || { echo "Xvfb did not start:" >&2; cat "$workdir/xvfb.log" >&2; exit 1; }
export DISPLAY=":$display_number"
unset WAYLAND_DISPLAY

# Inside the private session bus: the window manager, then the command. Both end with the bus.
# The bus and the services it starts (the accessibility bus, which also holds the X display) log
# to a file of their own, shown only when the command fails; the command keeps the terminal.
inner='
  exec 1>&4 2>&3 3>&- 4>&-
  if [ "$TAVRO_WM" = 1 ]; then openbox --sm-disable >/dev/null 2>&1 & wm_pid=$!; sleep 0.3; fi
  "$@"; status=$?
  [ -n "${wm_pid:-}" ] && kill "$wm_pid" 2>/dev/null
  pkill -P $$ 2>/dev/null
  exit $status'
TAVRO_WM=$wm dbus-run-session -- bash -c "$inner" inner "$@" 3>&2 4>&1 >"$workdir/session.log" 2>&1
status=$?
if [ "$status" -ne 0 ] && [ -s "$workdir/session.log" ]; then
  echo "--- the session's D-Bus log:" >&2
  cat "$workdir/session.log" >&2
fi
exit "$status"
