#!/usr/bin/env bash
# The XEmbed tray icon, where no StatusNotifierWatcher runs and trayer is the only tray: the icon
# is embedded in the panel, and GTK finds nothing wrong on the way (no critical or warning from
# Gdk or Gtk, such as the unbalanced map of an icon window made twice).
# Runs inside scripts/with_x_session.sh --no-wm.   tray_xembed_test.sh <tray_demo>
set -uo pipefail
demo=$1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/../e2e/tavro_session.sh"   # session_pids, session_cleanup, fail, wait_until
work=$(mktemp -d)
trap 'session_cleanup; rm -rf "$work"' EXIT

tree() { xwininfo -root -tree 2>/dev/null; }
panel_up() { tree | grep -q '"panel": ("panel" "trayer")'; }
# The icon's window is named after the tray's title ("Tavro..."), and once embedded it is no
# longer a child of the root window but of the panel's socket, deeper in the tree.
icon_embedded() { tree | grep -qE '^ {8,}0x[0-9a-f]+ "Tavro'; }

trayer --edge top --align right --widthtype request --height 48 >/dev/null 2>&1 &
session_pids+=($!)
wait_until 15000 panel_up || fail "trayer's panel did not appear"

# The working status animates the icon, so its image changes several times while it runs.
"$demo" --status working --seconds 4 >"$work/demo.out" 2>"$work/demo.err" &
demo_pid=$!
session_pids+=("$demo_pid")
wait_until 20000 icon_embedded || { cat "$work/demo.err" >&2; fail "the tray icon was not embedded in trayer's panel"; }
wait "$demo_pid" || { cat "$work/demo.err" >&2; fail "tray_demo failed"; }
if grep -E '(Gdk|Gtk|GLib-GObject)-(CRITICAL|WARNING)' "$work/demo.err" >&2; then
  fail "GTK reported the lines above while the XEmbed icon was shown"
fi
echo "PASS: the XEmbed icon was embedded, and GTK reported nothing"
