#!/usr/bin/env bash
# The whole program on KDE Plasma 5.27 under a headless KWin, with the real portal and KDE's backend:
# Tavro binds Ctrl+Shift+R through the GlobalShortcuts portal, and the chord pressed on KWin's
# keyboard path corrects the misspelled selection of a native Wayland text window in place (keys
# through the RemoteDesktop portal, the clipboard through data-control). A negative control, a chord
# nobody bound, must leave the text as it was: it shows that the check can fail.
#   tests/e2e/kde_correction_test.sh BUILD_DIR
# Run as an unprivileged user in its own D-Bus session; the service listens on that user's socket.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/tavro_session.sh"
# shellcheck source-path=SCRIPTDIR
source "$here/sway_session.sh"
# shellcheck source-path=SCRIPTDIR
source "$here/kde_session.sh"

# --- The desktop session, as the unprivileged user inside its own D-Bus session. ---------------
if [ "${1:-}" = --session ]; then
  kde_session_start "$2" "$3"
  start_wayland_tavro
  # Plasma 5.27 binds what CreateSession carries and answers ListShortcuts with it.
  portal_bound() {
    log_has "Portal: the desktop holds the shortcut (GlobalShortcuts)" ||
      log_has "Portal: the shortcut is bound through the GlobalShortcuts portal"
  }
  wait_until 30000 portal_bound || fail "the portal did not bind the shortcut"
  kde_shortcut_registered correct-selection || fail "KDE's shortcut service holds no correct-selection: $(kde_shortcut_components)"
  echo "ok: the portal bound the shortcut, and KDE's shortcut service holds it"

  echo "== negative control: a chord nobody bound"
  open_text_window "$MISSPELLED"
  select_all_by_keys
  echo ctrl+shift+t >&4
  wait_until 2000 grep -qx "sent ctrl+shift+t" "$session_dir/keyboard.out" || fail "the test keyboard sent nothing"
  if wait_until 2000 text_is "$EXPECTED"; then fail "the text was corrected by a chord nobody bound"; fi
  ! log_has "Shortcut triggered" || fail "a run started on a chord nobody bound"
  text_is "$MISSPELLED" || fail "the text changed to \"$(text_now)\""
  echo "ok: with an unbound chord the check fails, and the text stays \"$(text_now)\""

  echo "== corrected in place by Ctrl+Shift+R on KWin's keyboard"
  press_until_triggered
  wait_until 20000 text_is "$EXPECTED" || fail "the text is \"$(text_now)\", not \"$EXPECTED\""
  wait_until 5000 log_has "Paste completed" || fail "the run did not complete"
  echo "ok: \"$MISSPELLED\" became \"$EXPECTED\""
  exit 0
fi

# --- The outer test, as whoever runs it: the correction service and the private directories. ---
[ $# -eq 1 ] || { echo "usage: $0 BUILD_DIR" >&2; exit 2; }
build_dir=$(cd "$1" && pwd)
kde_session_check_tools

# The service runs as the session's user, in that user's own runtime folder.
sway_session_with_service
EXPECTED=$(service_correction "$MISSPELLED" da) || fail "the service gave no correction"
[ "$EXPECTED" != "$MISSPELLED" ] || fail "the service corrected nothing in \"$MISSPELLED\""

sway_session_run "$session_dir" EXPECTED="$EXPECTED" \
  dbus-run-session -- bash "$0" --session "$build_dir" "$session_dir"
