#!/usr/bin/env bash
# The whole program, end to end: Tavro with the bundled correction service corrects the selected text
# of another application in place after Ctrl+Shift+R, logs each step and shows "ready" in its tray;
# with the service stopped it reports the lost connection and leaves the text as it was.
#   scripts/with_x_session.sh -- tests/e2e/correction_in_place_test.sh [--port PORT] BUILD_DIR
# PORT must be the port of the backend URL built into Tavro (8790 by default).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/tavro_session.sh"

port=8790
[ "${1:-}" = "--port" ] && { port=$2; shift 2; }
[ $# -eq 1 ] || { echo "usage: $0 [--port PORT] BUILD_DIR" >&2; exit 2; }
session_init "$1" "$port"
trap session_cleanup EXIT

readonly MISSPELLED="Jeg kan godt lide at spille fodbolt med mine venner hver dag."
readonly READY="✓ Tavro er klar"
readonly NO_CONNECTION="⚠ Ingen forbindelse – tjek internettet"

# expect_log_lines FIRST_LINE EXPECTED...: the page's lines from FIRST_LINE on are exactly EXPECTED.
expect_page_log() {
  local first=$1
  shift
  local actual expected
  actual=$(log_messages_from "$first" | grep -v '^Native ')
  expected=$(printf '%s\n' "$@")
  [ "$actual" = "$expected" ] || fail "diagnostic lines differ:
--- expected
$expected
--- actual
$actual"
}

# The host's request lines sit between the page's request lines, in their own order.
expect_native_lines_within_request() {
  local lines
  lines=$(log_messages_from "$1" | sed -n '/^Correction request started$/,/^\(Correction request completed\|Shortcut error: .*\)$/p')
  [[ $lines == *"Native correct_text start: length="* ]] || fail "no Native start line within the request:
$lines"
  if [ "$2" = completed ]; then
    echo "$lines" | grep -q '^Native backend response received after [0-9]* ms, status=200 OK$' || fail "no response line: $lines"
    echo "$lines" | grep -q '^Native correct_text done: total=[0-9]* ms, json=[0-9]* ms$' || fail "no done line: $lines"
  fi
}

run_ended() { ! tray_status_is "◌ Tavro retter tekst..." && log_has_from "$1" "$2"; }

echo "== command without a running Tavro"
correct_selection_command
status=$?
[ "$status" -eq 1 ] || fail "tavro --correct-selection ended with status $status, not 1, with no Tavro running"
grep -q "Tavro is not running" "$session_dir/command.out" || fail "unclear message: $(cat "$session_dir/command.out")"
echo "ok: $(cat "$session_dir/command.out")"

echo "== corrected in place"
start_service
expected=$(service_correction "$MISSPELLED" da) || fail "the service gave no correction"
[ "$expected" != "$MISSPELLED" ] || fail "the service corrected nothing in \"$MISSPELLED\""
start_tavro
open_text_app "$MISSPELLED"
first=$(($(log_line_count) + 1))
press_hotkey "$first"
wait_until 20000 run_ended "$first" "Paste completed" || fail "the run did not complete"
wait_until 5000 tray_status_is "$READY" || fail "tray status is \"$(tray_status)\", not \"$READY\""
wait_until 5000 text_app_text_is "$expected" || fail "the text is \"$(text_app_text)\", not \"$expected\""
expect_page_log "$first" \
  "Shortcut triggered" "Copy started" "Copy completed" \
  "Selection is PowerPoint bullet: false" "Selection is Word list: false" "Selection ends with paragraph: false" \
  "Correction request started" "Correction request completed" "Paste started" "Paste completed"
expect_native_lines_within_request "$first" completed
close_text_app
echo "ok: \"$MISSPELLED\" became \"$expected\""

echo "== corrected in place by the command trigger"
open_text_app "$MISSPELLED"
first=$(($(log_line_count) + 1))
correct_selection_command || fail "tavro --correct-selection failed: $(cat "$session_dir/command.out")"
wait_until 20000 run_ended "$first" "Paste completed" || fail "the commanded run did not complete"
wait_until 5000 text_app_text_is "$expected" || fail "the text is \"$(text_app_text)\", not \"$expected\""
# Read whole before grep: an early match would close the pipe on the reader under pipefail.
lines=$(log_messages_from "$first")
grep -qxF "Correct-selection command received" <<<"$lines" || fail "the command was not logged"
grep -qxF "Shortcut triggered" <<<"$lines" || fail "the command did not act as the shortcut"
kill -0 "$tavro_pid" 2>/dev/null || fail "Tavro ended after the command"
close_text_app
echo "ok: the command corrected \"$MISSPELLED\""

echo "== service stopped"
stop_service
open_text_app "$MISSPELLED"
first=$(($(log_line_count) + 1))
press_hotkey "$first"
wait_until 20000 run_ended "$first" "Tray error status: error-connection" || fail "the run did not end in error-connection"
wait_until 5000 tray_status_is "$NO_CONNECTION" || fail "tray status is \"$(tray_status)\", not \"$NO_CONNECTION\""
text_app_text_is "$MISSPELLED" || fail "the text changed to \"$(text_app_text)\""
error_line=$(log_messages_from "$first" | grep '^Shortcut error: ')
[[ $error_line == "Shortcut error: Kunne ikke kontakte backend: "* ]] || fail "unexpected error line: $error_line"
expect_page_log "$first" \
  "Shortcut triggered" "Copy started" "Copy completed" \
  "Selection is PowerPoint bullet: false" "Selection is Word list: false" "Selection ends with paragraph: false" \
  "Correction request started" "$error_line" "Tray error status: error-connection"
expect_native_lines_within_request "$first" failed
close_text_app
echo "ok: $error_line"
