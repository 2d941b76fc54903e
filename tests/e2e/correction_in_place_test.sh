#!/usr/bin/env bash
# The whole program, end to end: Tavro with the bundled correction service corrects the selected text
# of another application in place after Ctrl+Shift+R, logs each step and shows "ready" in its tray;
# with the service stopped it starts it, and when that fails it says its own service is not running
# and leaves the text as it was.
#   scripts/with_x_session.sh -- tests/e2e/correction_in_place_test.sh BUILD_DIR
# The service listens on its socket in the run's own XDG_RUNTIME_DIR, where Tavro looks for it.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/tavro_session.sh"

session_start "$@"

readonly SERVICE_DOWN="⚠ Tavros rettetjeneste kører ikke – genstart Tavro"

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

# expect_mode MODE PATH...: each path has exactly this mode (octal, as stat prints it).
expect_mode() {
  local mode=$1 path
  shift
  for path in "$@"; do
    [ "$(stat -c %a "$path" 2>&1)" = "$mode" ] || fail "$path has mode $(stat -c %a "$path" 2>&1), not $mode"
  done
}

# A stand-in for another user's program on the loopback port that Tavro once used: it records
# every byte it receives in $other_user_bytes. Skipped when the port is taken here.
start_other_user_listener() {
  other_user_bytes="$session_dir/other_user.bytes"
  python3 - "$other_user_bytes" <<'PY' &
import socket, sys
listener = socket.socket()
try:
    listener.bind(("127.0.0.1", 8790))
except OSError:
    sys.exit(0)
listener.listen()
open(sys.argv[1] + ".listening", "w").close()
while True:
    connection, _ = listener.accept()
    with open(sys.argv[1], "ab") as out:
        out.write(connection.recv(65536) or b"(a connection)")
    connection.close()
PY
  other_user_pid=$!
  session_pids+=("$other_user_pid")
  wait_until 5000 bash -c "[ -e '$other_user_bytes.listening' ] || ! kill -0 $other_user_pid 2>/dev/null"
}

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
wait_until 5000 tray_status_is "$CORRECTED_STATUS" || fail "tray status is \"$(tray_status)\", not \"$CORRECTED_STATUS\""
wait_until 5000 text_app_text_is "$expected" || fail "the text is \"$(text_app_text)\", not \"$expected\""
expect_page_log "$first" \
  "Shortcut triggered" "Copy started" "Copy completed" \
  "Selection is PowerPoint bullet: false" "Selection is Word list: false" "Selection ends with paragraph: false" \
  "Correction request started" "Correction request completed" "Paste started" "Paste completed"
expect_native_lines_within_request "$first" completed
close_text_app
echo "ok: \"$MISSPELLED\" became \"$expected\""

echo "== Tavro's folders and files are the user's alone"
data_dir="$XDG_DATA_HOME/$TAVRO_APP_ID"
expect_mode 700 "$data_dir" "$data_dir/webkit" "$data_dir/webkit-cache" \
  "$XDG_STATE_HOME/$TAVRO_APP_ID" "$(dirname "$diagnostic_log")"
expect_mode 600 "$diagnostic_log"
echo "ok"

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

echo "== corrected by the command trigger with Ctrl+Shift still held"
# A binding that fires on the key press runs the command while the user still holds the keys: let
# go while Tavro waits for them, or only after the run, so that Tavro must release them itself.
for let_go_at in "Copy started" "Paste completed"; do
  open_text_app "$MISSPELLED"
  first=$(($(log_line_count) + 1))
  correct_selection_with_modifiers_held "$first" "$let_go_at"
  wait_until 20000 run_ended "$first" "Paste completed" || fail "the run let go at \"$let_go_at\" did not complete"
  wait_until 5000 text_app_text_is "$expected" ||
    fail "let go at \"$let_go_at\": the text is \"$(text_app_text)\", not \"$expected\""
  close_text_app
  echo "ok: let go at \"$let_go_at\", the command corrected \"$MISSPELLED\""
done

echo "== service stopped, and it cannot be started"
stop_service
start_other_user_listener
# A file that is no socket stands where the socket belongs: the service Tavro starts refuses it.
: >"$service_socket"
open_text_app "$MISSPELLED"
first=$(($(log_line_count) + 1))
press_hotkey "$first"
wait_until 40000 run_ended "$first" "Tray error status: error-service" || fail "the run did not end in error-service"
wait_until 5000 tray_status_is "$SERVICE_DOWN" || fail "tray status is \"$(tray_status)\", not \"$SERVICE_DOWN\""
text_app_text_is "$MISSPELLED" || fail "the text changed to \"$(text_app_text)\""
lines=$(log_messages_from "$first")
error_line=$(grep '^Shortcut error: ' <<<"$lines")
[[ $error_line == "Shortcut error: Tavros egen rettetjeneste kører ikke: nothing answers on $service_socket ("* ]] ||
  fail "unexpected error line: $error_line"
grep -q "^Native correction service could not be started: .*/server/tavro-correction-service ended at once (exit status 1): .*$service_socket exists and is not a socket" <<<"$lines" ||
  fail "the log does not say why the service could not start:
$lines"
! grep -q "port 80" <<<"$lines" || fail "the log still names port 80: $lines"
expect_page_log "$first" \
  "Shortcut triggered" "Copy started" "Copy completed" \
  "Selection is PowerPoint bullet: false" "Selection is Word list: false" "Selection ends with paragraph: false" \
  "Correction request started" "$error_line" "Tray error status: error-service"
expect_native_lines_within_request "$first" failed
close_text_app
[ ! -e "$other_user_bytes" ] || fail "another user's listener on 127.0.0.1:8790 received: $(cat "$other_user_bytes")"
[ -e "$other_user_bytes.listening" ] || echo "(127.0.0.1:8790 is taken here; the other user's listener was skipped)"
echo "ok: $error_line"

echo "== service stopped, and Tavro starts it"
rm -f "$service_socket"
open_text_app "$MISSPELLED"
first=$(($(log_line_count) + 1))
press_hotkey "$first"
service_started() { log_messages_from "$first" | grep "^Native correction service started: .*/server/tavro-correction-service$" >/dev/null; }
wait_until 40000 service_started || fail "Tavro did not start its service"
started_pid=$(python3 - "$service_socket" <<'PY'
import socket, struct, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
print(struct.unpack("3i", s.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, 12))[0])
PY
) || fail "nothing listens on $service_socket"
session_pids+=("$started_pid")
# Loading the dictionaries may outlast the page's 10 s limit on a busy machine: then the next press
# finds the service running.
# The page logs its own give-up, and no tray error line, for that.
gave_up() { log_messages_from "$first" | grep '^Correction request gave up after ' >/dev/null; }
wait_until 30000 run_ended "$first" "Paste completed" || {
  gave_up || fail "the run did not complete"
  first=$(($(log_line_count) + 1))
  press_hotkey "$first"
  wait_until 20000 run_ended "$first" "Paste completed" || fail "the run after the start did not complete"
}
wait_until 5000 text_app_text_is "$expected" || fail "the text is \"$(text_app_text)\", not \"$expected\""
close_text_app
kill "$started_pid"
wait_until 5000 bash -c "! curl -fsS --max-time 1 --unix-socket '$service_socket' http://localhost/healthz >/dev/null 2>&1" ||
  fail "the started service did not stop"
echo "ok: Tavro started $(log_messages_from 1 | grep -o 'Native correction service started: .*' | tail -1)"
