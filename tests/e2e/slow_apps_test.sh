#!/usr/bin/env bash
# Programs that take their time with the clipboard still get the correction in place: one takes the
# clipboard 300 ms after Ctrl+C, another asks for the clipboard's text 300 ms after Ctrl+V. Tavro
# waits for the events themselves (the new owner, its own ownership), each within its limit.
#   scripts/with_x_session.sh -- tests/e2e/slow_apps_test.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/tavro_session.sh"

session_start "$@"

readonly SLOW_TITLE="Tavro langsomt program"
test_client="$build_dir/tests/e2e/x11_test_client"
[ -x "$test_client" ] || fail "$test_client is not built"

# holds OUTPUT TEXT: the slow program's last word is that it holds TEXT.
holds() { [ "$(tail -n1 "$1")" = "text: $2" ]; }

start_service
expected=$(service_correction "$MISSPELLED" da) || fail "the service gave no correction"
[ "$expected" != "$MISSPELLED" ] || fail "the service left \"$MISSPELLED\" as it was"
start_tavro

for delays in "300 0" "0 300"; do
  read -r copy_ms paste_ms <<<"$delays"
  echo "== a program that takes the clipboard $copy_ms ms after Ctrl+C and asks for it $paste_ms ms after Ctrl+V"
  out="$session_dir/slow_${copy_ms}_${paste_ms}.out"
  "$test_client" slow-text "$SLOW_TITLE" "$MISSPELLED" "$copy_ms" "$paste_ms" >"$out" 2>&1 &
  slow_pid=$!
  session_pids+=("$slow_pid")
  window=$(window_named "$SLOW_TITLE") || fail "the slow program did not open"
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  first=$(($(log_line_count) + 1))
  press_hotkey "$first"
  wait_until 20000 log_has_from "$first" "Paste completed" ||
    fail "the run did not complete: $(log_messages_from "$first")"
  wait_until 5000 holds "$out" "$expected" || fail "the program holds \"$(tail -n1 "$out")\", not \"$expected\""
  wait_until 5000 tray_status_is "$CORRECTED_STATUS" || fail "tray status is \"$(tray_status)\", not \"$CORRECTED_STATUS\""
  kill "$slow_pid" 2>/dev/null
  wait "$slow_pid" 2>/dev/null
  echo "ok: corrected in place"
done
