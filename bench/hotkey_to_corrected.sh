#!/usr/bin/env bash
# How long the user waits: from the Ctrl+Shift+R press to the corrected text pasted in place, with the
# real Tavro, the bundled correction service and a real text application. Prints the median and the
# 95th percentile over the runs, and how much of the time is not the pipeline's fixed waits.
#   scripts/with_x_session.sh -- bench/hotkey_to_corrected.sh [--runs N] BUILD_DIR
# The end of a run is the moment the page logs "Paste completed" (the paste keystroke is injected and
# synced); each run's text is then read back and must be the service's correction.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/tavro_session.sh
source "$here/../tests/e2e/tavro_session.sh"

runs=20
while [ $# -gt 1 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -eq 1 ] || { echo "usage: $0 [--runs N] BUILD_DIR" >&2; exit 2; }
session_init "$1"
trap session_cleanup EXIT

readonly MISSPELLED="Jeg kan godt lide at spille fodbolt med mine venner hver dag."
# The page waits 250 ms before the copy, 150 ms before the clipboard read and 100 ms before the paste;
# the host waits 80 ms before each of the two keystrokes it injects.
readonly FIXED_WAITS_MS=$((250 + 150 + 100 + 2 * 80))

start_service
expected=$(service_correction "$MISSPELLED" da) || fail "the service gave no correction"
start_tavro

# One run: TIMED=1 presses once and measures; otherwise the press is repeated until the shortcut is live.
one_run() {
  open_text_app "$MISSPELLED"
  local first=$(($(log_line_count) + 1)) start end
  start=$(now_ms)
  if [ "$1" = 1 ]; then
    xdotool key --clearmodifiers ctrl+shift+r
  else
    press_hotkey "$first"
  fi
  until log_has_from "$first" "Paste completed"; do
    log_messages_from "$first" | grep -q '^Tray error status: ' && fail "a run failed: $(log_messages_from "$first")"
    (($(now_ms) - start < 30000)) || fail "a run did not complete"
    sleep 0.005
  done
  end=$(now_ms)
  wait_until 5000 text_app_text_is "$expected" || fail "the text is \"$(text_app_text)\", not \"$expected\""
  wait_until 5000 tray_status_is "✓ Tavro er klar" || fail "the tray shows \"$(tray_status)\""
  close_text_app
  elapsed=$((end - start))
}

one_run 0 # warm-up: the shortcut is registered and the service's dictionaries are loaded
times=()
for _ in $(seq "$runs"); do
  one_run 1
  times+=("$elapsed")
done

mapfile -t sorted < <(printf '%s\n' "${times[@]}" | sort -n)
n=${#sorted[@]}
median=$(((sorted[(n - 1) / 2] + sorted[n / 2]) / 2))
p95=${sorted[$(((95 * n + 99) / 100 - 1))]}
echo "hotkey press to corrected text, $n runs (ms): median $median, p95 $p95, min ${sorted[0]}, max ${sorted[n - 1]}"
echo "fixed waits: $FIXED_WAITS_MS ms; not fixed waits: median $((median - FIXED_WAITS_MS)) ms" \
  "($(((median - FIXED_WAITS_MS) * 100 / median))%), p95 $((p95 - FIXED_WAITS_MS)) ms ($(((p95 - FIXED_WAITS_MS) * 100 / p95))%)"
