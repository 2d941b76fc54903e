#!/usr/bin/env bash
# The whole program on Wayland: under a headless sway, run as an unprivileged user (sway refuses
# root), sway's binding of Ctrl+Shift+R runs `tavro --correct-selection`, and the misspelled
# selection of a native Wayland text window is corrected in place through Tavro's virtual keyboard
# and data-control clipboard. A negative control, a binding that runs nothing, must leave the text
# as it was: it shows that the check can fail.
#   tests/e2e/wayland_correction_test.sh BUILD_DIR
# The service listens on the session's own socket, where Tavro looks for it.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/tavro_session.sh"
# shellcheck source-path=SCRIPTDIR
source "$here/sway_session.sh"

# --- The desktop session, as the unprivileged user inside its own D-Bus session. ---------------
if [ "${1:-}" = --session ]; then
  sway_session_start "$2" "$3"
  start_wayland_tavro

  echo "== corrected in place through the sway binding"
  open_text_window "$MISSPELLED"
  press_until_triggered
  wait_until 20000 text_is "$EXPECTED" || fail "the text is \"$(text_now)\", not \"$EXPECTED\""
  wait_until 5000 log_has "Paste completed" || fail "the run did not complete"
  echo "ok: \"$MISSPELLED\" became \"$EXPECTED\""

  echo "== corrected by a binding that fires on the press, with Ctrl+Shift still held"
  # As GNOME's custom shortcuts do: the command runs while the user still holds the modifiers,
  # and lets go of them only after the run.
  swaymsg -q "unbindsym --release Ctrl+Shift+r" || fail "swaymsg could not unbind the key"
  swaymsg -q "bindsym Ctrl+Shift+r exec $(printf %q "$build_dir/src/app/tavro") --correct-selection" ||
    fail "swaymsg could not rebind the key"
  close_text_window
  open_text_window "$MISSPELLED"
  pastes_beyond() { [ "$(log_count "Paste completed")" -gt "$1" ]; }
  pastes=$(log_count "Paste completed")
  echo "down ctrl+shift+r" >&4
  echo "up r" >&4
  wait_until 20000 pastes_beyond "$pastes"
  ran=$?
  echo "up ctrl+shift" >&4
  ((ran == 0)) || fail "the run with Ctrl+Shift held did not complete"
  wait_until 5000 text_is "$EXPECTED" || fail "the text is \"$(text_now)\", not \"$EXPECTED\""
  swaymsg -q "unbindsym Ctrl+Shift+r" || fail "swaymsg could not unbind the key"
  echo "ok: with the keys held \"$MISSPELLED\" became \"$EXPECTED\""

  echo "== negative control: a binding that runs nothing"
  swaymsg -q "bindsym --release Ctrl+Shift+r exec true" || fail "swaymsg could not rebind the key"
  close_text_window
  open_text_window "$MISSPELLED"
  runs=$(log_count "Shortcut triggered")
  echo ctrl+shift+r >&4
  if wait_until 3000 text_is "$EXPECTED"; then fail "the text was corrected with no command bound"; fi
  [ "$(log_count "Shortcut triggered")" = "$runs" ] || fail "a run started with no command bound"
  text_is "$MISSPELLED" || fail "the text changed to \"$(text_now)\""
  echo "ok: with nothing bound the check fails, and the text stays \"$(text_now)\""
  exit 0
fi

# --- The outer test, as whoever runs it: the correction service and the private directories. ---
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build_dir=$(cd "$1" && pwd)
sway_session_check_tools

# The service runs as the session's user, in that user's own runtime folder.
sway_session_with_service
EXPECTED=$(service_correction "$MISSPELLED" da) || fail "the service gave no correction"
[ "$EXPECTED" != "$MISSPELLED" ] || fail "the service corrected nothing in \"$MISSPELLED\""

sway_session_run "$session_dir" EXPECTED="$EXPECTED" \
  dbus-run-session -- bash "$0" --session "$build_dir" "$session_dir"
