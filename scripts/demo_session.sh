#!/usr/bin/env bash
# The demo's session; scripts/demo.sh runs it inside its own X server and D-Bus session.
#   demo_session.sh BUILD_DIR OUTPUT_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/../tests/e2e/tavro_session.sh"

readonly SENTENCE="Jeg kan godt lide at spille fodbolt med mine venner hver dag."
out_dir=$2
session_init "$1"
trap session_cleanup EXIT

step() { printf '\n== %s\n' "$*"; }

step "Starting the correction service on its socket in the session's private runtime folder"
start_service
step "Starting Tavro (its tray icon and hidden window)"
start_tavro
echo "Tavro runs; tray status: $(tray_status)"

step "A GTK text window with a misspelled Danish sentence"
open_text_app "$SENTENCE"
echo "Before: $SENTENCE"

step "Selecting the text and pressing Ctrl+Shift+R"
first=$(($(log_line_count) + 1))
press_hotkey "$first"
run_over() { ! tray_status_is "◌ Tavro retter tekst..." && log_messages_from "$first" | grep -qE '^(Paste completed|Tray error status: .*)$'; }
wait_until 30000 run_over || fail "the correction did not finish"
sleep 0.3
xdotool mousemove 0 0
import -window root "$out_dir/demo.png" 2>/dev/null || echo "(no screenshot: imagemagick's import failed)"
after=$(text_app_text)
echo "After:  $after"
echo "Tray:   $(tray_status)"

step "Diagnostic log ($diagnostic_log)"
tail -n +"$first" "$diagnostic_log"

step "Screenshot"
echo "$out_dir/demo.png"
[ "$after" != "$SENTENCE" ] || fail "the text was not corrected"
