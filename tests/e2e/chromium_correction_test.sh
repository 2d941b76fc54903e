#!/usr/bin/env bash
# The correction in place in a Chromium textarea under X11: Ctrl+Shift+R, and the command trigger
# fired while Ctrl+Shift are still held (as a desktop binding that runs it on the key press does),
# each replace the selected misspelled text with the service's correction. The textarea's page
# puts its text in its title after every change, where the test reads it.
#   scripts/with_x_session.sh -- tests/e2e/chromium_correction_test.sh BUILD_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/tavro_session.sh"

session_start "$@"

start_service
expected=$(service_correction "$MISSPELLED" da) || fail "the service gave no correction"
[ "$expected" != "$MISSPELLED" ] || fail "the service corrected nothing in \"$MISSPELLED\""
start_tavro
open_chromium_textarea "$MISSPELLED"

echo "== corrected in place by Ctrl+Shift+R"
chromium_textarea_focus
first=$(($(log_line_count) + 1))
press_hotkey "$first"
wait_until 20000 log_has_from "$first" "Paste completed" || fail "the run did not complete"
wait_until 5000 chromium_textarea_text_is "$expected" ||
  fail "the textarea holds \"$(chromium_textarea_text)\", not \"$expected\""
echo "ok: \"$MISSPELLED\" became \"$expected\""

echo "== corrected by the command trigger with Ctrl+Shift still held"
reload_chromium_textarea
first=$(($(log_line_count) + 1))
correct_selection_with_modifiers_held "$first" "Paste completed"
wait_until 5000 chromium_textarea_text_is "$expected" ||
  fail "the textarea holds \"$(chromium_textarea_text)\", not \"$expected\""
lines=$(log_messages_from "$first")
grep -qxF "Correct-selection command received" <<<"$lines" || fail "the command was not logged"
echo "ok: the command corrected \"$MISSPELLED\" with the keys held"
