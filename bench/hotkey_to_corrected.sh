#!/usr/bin/env bash
# How long the user waits: from the Ctrl+Shift+R press to the corrected text pasted in place, with the
# real Tavro, the bundled correction service and real text applications: a GTK text window and a
# textarea in Chromium, taken in turn. Prints the press-to-pasted median and 95th percentile over
# the runs, per application.
#   scripts/with_x_session.sh -- bench/hotkey_to_corrected.sh [--runs N] [--keep DIR] [--with-sway] BUILD_DIR
# With --with-sway the same runs are made, alternating with the X11 ones, under a headless sway
# (tests/e2e/sway_session.sh): a native Wayland text window, sway's binding of Ctrl+Shift+R to
# `tavro --correct-selection`, Tavro's virtual keyboard and data-control clipboard. Each side has
# its own Tavro, service and bus, so the two never meet; the figures are printed per side.
# A run starts when bench/press_timer, which stays running, sends the chord, and ends the moment it
# notices (inotify) that the page logged "Paste completed"; each run's text is then read back and must be
# the service's correction. A build with -DTAVRO_TIMING_TRACE=ON adds the breakdown of one press,
# measured inside Tavro from the key event's own timestamp (bench/press_breakdown.py). --keep DIR
# appends the run's trace and outside timings to DIR/trace.txt and DIR/end_to_end.txt, so that rounds
# of two builds taken in turn can be broken down together.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/tavro_session.sh
source "$here/../tests/e2e/tavro_session.sh"
# shellcheck source=tests/e2e/sway_session.sh
source "$here/../tests/e2e/sway_session.sh"

# --- The sway side, as the session's user inside its own D-Bus session: one timed run per line
# read, answered on fd 7 (the session's own services write to stdout) with "<start µs> <end µs>".
if [ "${1:-}" = --sway-session ]; then
  sway_session_start "$2" "$3"
  start_wayland_tavro
  # Warm-up: the shortcut is registered, the service's dictionaries are loaded, the log exists.
  open_text_window "$MISSPELLED"
  press_until_triggered
  wait_until 20000 text_is "$EXPECTED" || fail "the text is \"$(text_now)\", not \"$EXPECTED\""
  close_text_window
  coproc TIMER { "$build_dir/bench/press_timer" "$log" "$session_dir/keys"; }
  pids+=("$TIMER_PID")
  echo ready >&7
  while read -r _; do
    open_text_window "$MISSPELLED"
    echo press >&"${TIMER[1]}"
    read -r outcome start end <&"${TIMER[0]}" || fail "the press timer ended"
    [ "$outcome" = ok ] || fail "a run did not complete ($outcome)"
    wait_until 5000 text_is "$EXPECTED" || fail "the text is \"$(text_now)\", not \"$EXPECTED\""
    close_text_window
    echo "$start $end" >&7
  done
  exit 0
fi

runs=20
keep=""
with_sway=0
while [ $# -gt 1 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    --with-sway) with_sway=1; shift ;;
    *) break ;;
  esac
done
session_usage="[--runs N] [--keep DIR] [--with-sway] BUILD_DIR"
session_start "$@"
# The sway side's folder is its own, outside the session's (its user must reach it).
sway_dir=""
trap 'session_cleanup; [ -n "$sway_dir" ] && rm -rf "$sway_dir"' EXIT


start_service
expected=$(service_correction "$MISSPELLED" da) || fail "the service gave no correction"
start_tavro

if ((with_sway)); then
  sway_session_check_tools
  # Its own folder, handed to the session's user, with a service on the session's own socket.
  sway_dir=$(mktemp -d)
  x11_socket=$service_socket
  service_socket="$sway_dir/runtime/tavro-correction-service.sock"
  sway_session_hand_over "$sway_dir"
  service_runner=$(sway_session_user_prefix) start_service
  service_socket=$x11_socket
  # Requests go to the sway side on fd 5 and its answers come back on fd 6 (the press timer below
  # is this shell's one coprocess).
  mkfifo "$session_dir/sway_requests" "$session_dir/sway_answers"
  sway_session_run "$sway_dir" EXPECTED="$expected" \
    dbus-run-session -- bash "$0" --sway-session "$build_dir" "$sway_dir" \
    <"$session_dir/sway_requests" 7>"$session_dir/sway_answers" >"$session_dir/sway_side.err" 2>&1 &
  session_pids+=($!)
  exec 5>"$session_dir/sway_requests" 6<"$session_dir/sway_answers"
  read -r ready <&6 && [ "$ready" = ready ] ||
    fail "the sway session did not start: $(tail -n 30 "$session_dir/sway_side.err")"
fi

# The Chromium side: one window, whose page selects its misspelled textarea whenever it loads.
chromium_window=""
start_chromium() {
  command -v chromium >/dev/null || { echo "Chromium: not installed, its runs are left out"; return 0; }
  open_chromium_textarea "$MISSPELLED"
}
# One timed run in the textarea: the page is loaded afresh (its text misspelled and selected).
chromium_run() {
  local outcome start end first=$(($(log_line_count) + 1))
  reload_chromium_textarea
  echo press >&"${TIMER[1]}"
  read -r outcome start end <&"${TIMER[0]}" || fail "the press timer ended"
  [ "$outcome" = ok ] || fail "a Chromium run did not complete ($outcome): $(log_messages_from "$first")"
  elapsed=$(((end - start) / 1000))
  wait_until 5000 chromium_textarea_text_is "$expected" ||
    fail "the textarea holds \"$(chromium_textarea_text)\", not \"$expected\""
  wait_until 5000 tray_status_is "$CORRECTED_STATUS" || fail "the tray shows \"$(tray_status)\""
}

timer="$build_dir/bench/press_timer"
[ -x "$timer" ] || fail "$timer is not built"
end_to_end="$session_dir/end_to_end.txt"
: >"$end_to_end"

# One run: TIMED=1 presses once through the press timer and measures; otherwise the press is repeated
# until the shortcut is live.
one_run() {
  open_text_app "$MISSPELLED"
  local first=$(($(log_line_count) + 1)) outcome start end
  if [ "$1" = 1 ]; then
    echo press >&"${TIMER[1]}"
    read -r outcome start end <&"${TIMER[0]}" || fail "the press timer ended"
    [ "$outcome" = ok ] || fail "a run did not complete ($outcome): $(log_messages_from "$first")"
    echo "$start $end" >>"$end_to_end"
    elapsed=$(((end - start) / 1000))
  else
    press_hotkey "$first"
    wait_until 30000 log_has_from "$first" "Paste completed" || fail "a run did not complete: $(log_messages_from "$first")"
  fi
  wait_until 5000 text_app_text_is "$expected" || fail "the text is \"$(text_app_text)\", not \"$expected\""
  wait_until 5000 tray_status_is "$CORRECTED_STATUS" || fail "the tray shows \"$(tray_status)\""
  close_text_app
}

one_run 0 # warm-up: the shortcut is registered, the service's dictionaries are loaded, the log exists
start_chromium
# The trace after the warm-up: its press pays for the first request and would count as a timed one.
warm_up_trace_lines=$(wc -l <"$session_dir/tavro.out")
coproc TIMER { "$timer" "$diagnostic_log"; }
session_pids+=("$TIMER_PID")
x11_times=()
chromium_times=()
sway_times=()
for _ in $(seq "$runs"); do
  one_run 1
  x11_times+=("$elapsed")
  if [ -n "$chromium_window" ]; then
    chromium_run
    chromium_times+=("$elapsed")
  fi
  if ((with_sway)); then
    echo run >&5
    read -r start end <&6 || fail "a sway run failed: $(tail -n 30 "$session_dir/sway_side.err")"
    sway_times+=($(((end - start) / 1000)))
  fi
done

# report NAME TIMES...: the median and the 95th percentile of press to pasted.
report() {
  local name=$1
  shift
  local sorted n median p95
  mapfile -t sorted < <(printf '%s\n' "$@" | sort -n)
  n=${#sorted[@]}
  median=$(((sorted[(n - 1) / 2] + sorted[n / 2]) / 2))
  p95=${sorted[$(((95 * n + 99) / 100 - 1))]}
  echo "$name: press to pasted, $n runs (ms): median $median, p95 $p95, min ${sorted[0]}, max ${sorted[n - 1]}"
}
report "X11 (Xvfb), GTK text window" "${x11_times[@]}"
((${#chromium_times[@]} == 0)) || report "X11 (Xvfb), Chromium textarea" "${chromium_times[@]}"
if ((with_sway)); then
  exec 5>&- 6<&-  # the sway side ends its session when its requests end
  report "Wayland (headless sway)" "${sway_times[@]}"
fi
timed_trace="$session_dir/timed_trace.txt"
tail -n +$((warm_up_trace_lines + 1)) "$session_dir/tavro.out" | grep '^tavro-trace ' >"$timed_trace"
if [ -s "$timed_trace" ]; then
  echo
  python3 "$here/press_breakdown.py" "$timed_trace" "$end_to_end"
fi
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -n "$keep" ]; then
  mkdir -p "$keep"
  cat "$timed_trace" >>"$keep/trace.txt"
  cat "$end_to_end" >>"$keep/end_to_end.txt"
fi
