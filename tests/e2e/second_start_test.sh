#!/usr/bin/env bash
# One Tavro per session: starting Tavro again, as the application menu does, shows the running
# Tavro's settings window and ends, instead of a second, invisible Tavro beside it. On GNOME
# without a tray (as stock GNOME is) the settings come up at start by themselves.
#   scripts/with_x_session.sh -- tests/e2e/second_start_test.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/tavro_session.sh"

session_start "$@"

window_shown() { xdotool search --all --onlyvisible --pid "$tavro_pid" --name '^Tavro$' >/dev/null 2>&1; }
log_first=$(($(log_line_count) + 1))

start_tavro
wait_until 30000 tray_status_is "$READY" || fail "Tavro did not become ready: $(tray_status)"
! window_shown || fail "the window is shown although onboarding is done"

# The second start ends at once, with status 0, and the running Tavro shows its settings.
timeout 20 "$build_dir/src/app/tavro" >"$session_dir/second.out" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "the second start ended with status $status: $(cat "$session_dir/second.out")"
grep -q "already runs" "$session_dir/second.out" || fail "the second start said: $(cat "$session_dir/second.out")"
wait_until 10000 window_shown || fail "the running Tavro did not show its window"
log_has_from "$log_first" "Tavro was started again: showing the settings of this one" ||
  fail "the running Tavro did not log the second start"
kill -0 "$tavro_pid" 2>/dev/null || fail "the running Tavro ended"
log_has_from "$log_first" "Tray: no panel shows tray icons here (no StatusNotifier host, no XEmbed tray): Tavro has no icon and is opened again from the application menu" ||
  fail "the missing tray was not logged"

# GNOME with no tray: nothing to click, so the settings come up at start.
kill "$tavro_pid" 2>/dev/null
wait "$tavro_pid" 2>/dev/null
XDG_CURRENT_DESKTOP=GNOME start_tavro
wait_until 30000 window_shown || fail "on GNOME without a tray the window did not come up at start"
echo "second start ok"
