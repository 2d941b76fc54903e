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

readonly APP_ID=$TAVRO_APP_ID
readonly TEST_UID=65534

# --- The desktop session, as the unprivileged user inside its own D-Bus session. ---------------
if [ "${1:-}" = --session ]; then
  build_dir=$2 session_dir=$3
  pids=()
  cleanup() {
    local pid
    exec 4>&- 2>/dev/null
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  }
  trap cleanup EXIT
  log="$XDG_STATE_HOME/$APP_ID/logs/tavro.log"
  fail() {
    echo "FAIL: $*" >&2
    for f in tavro.out sway.out keyboard.out text.out; do
      [ -s "$session_dir/$f" ] && { echo "--- $f:" >&2; tail -n 30 "$session_dir/$f" >&2; }
    done
    [ -f "$log" ] && { echo "--- diagnostic log:" >&2; cat "$log" >&2; }
    exit 1
  }
  log_has() { [ -f "$log" ] && grep -qF -- "$1" "$log"; }
  log_count() { [ -f "$log" ] && grep -cF -- "$1" "$log" || echo 0; }
  text_now() { tail -n 1 "$session_dir/text.out" 2>/dev/null; }
  text_is() { [ "$(text_now)" = "$1" ]; }

  # sway: headless, no input devices, software rendering; Ctrl+Shift+R runs the command.
  printf 'bindsym --release Ctrl+Shift+r exec %q --correct-selection\n' "$build_dir/src/app/tavro" >"$session_dir/sway.conf"
  sway -c "$session_dir/sway.conf" >"$session_dir/sway.out" 2>&1 &
  pids+=($!)
  wayland_socket() { compgen -G "$XDG_RUNTIME_DIR/wayland-[0-9]" >/dev/null; }
  wait_until 10000 wayland_socket || fail "sway did not open its socket"
  WAYLAND_DISPLAY=$(basename "$(compgen -G "$XDG_RUNTIME_DIR/wayland-[0-9]" | head -n1)")
  export WAYLAND_DISPLAY
  export SWAYSOCK
  SWAYSOCK=$(compgen -G "$XDG_RUNTIME_DIR/sway-ipc.*.sock" | head -n1)

  mkfifo "$session_dir/keys"
  "$build_dir/tests/e2e/wayland_test_keyboard" <"$session_dir/keys" >"$session_dir/keyboard.out" 2>&1 &
  pids+=($!)
  exec 4>"$session_dir/keys"
  wait_until 5000 grep -qx ready "$session_dir/keyboard.out" || fail "the test keyboard did not start"

  open_text_window() {
    "$build_dir/tests/e2e/wayland_text_window" "$MISSPELLED" >"$session_dir/text.out" 2>"$session_dir/text.err" &
    text_pid=$!
    pids+=("$text_pid")
    wait_until 10000 text_is "$MISSPELLED" || fail "the text window did not open"
    sleep 0.3  # let sway give it the focus
  }

  "$build_dir/src/app/tavro" >"$session_dir/tavro.out" 2>&1 &
  pids+=($!)
  wait_until 30000 log_has "Platform: Wayland" || fail "Tavro did not choose Wayland"
  grep -F "Platform: Wayland" "$log"

  echo "== corrected in place through the sway binding"
  open_text_window
  # Until the page has registered the shortcut, the command is refused; press until a run starts.
  for _ in $(seq 20); do
    echo ctrl+shift+r >&4
    wait_until 2000 log_has "Shortcut triggered" && break
  done
  log_has "Shortcut triggered" || fail "no press of Ctrl+Shift+R reached Tavro"
  wait_until 20000 text_is "$EXPECTED" || fail "the text is \"$(text_now)\", not \"$EXPECTED\""
  wait_until 5000 log_has "Paste completed" || fail "the run did not complete"
  echo "ok: \"$MISSPELLED\" became \"$EXPECTED\""

  echo "== negative control: a binding that runs nothing"
  swaymsg -q "bindsym --release Ctrl+Shift+r exec true" || fail "swaymsg could not rebind the key"
  kill "$text_pid"
  wait "$text_pid" 2>/dev/null
  open_text_window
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
for tool in sway swaymsg setpriv dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "error: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
done
if [ -e /.flatpak-info ]; then
  echo "error: /.flatpak-info exists; GLib programs would stall for ~50 s. Remove it first." >&2
  exit 1
fi

session_dir=$(mktemp -d)
trap session_cleanup EXIT
# The socket is handed to the session's user below, with the rest of its runtime folder.
mkdir -m 700 "$session_dir/runtime"
service_socket="$session_dir/runtime/tavro-correction-service.sock"
start_service
EXPECTED=$(service_correction "$MISSPELLED" da) || fail "the service gave no correction"
[ "$EXPECTED" != "$MISSPELLED" ] || fail "the service corrected nothing in \"$MISSPELLED\""

# The session's own directories, onboarding done so that the window stays hidden.
home="$session_dir/home"
mkdir -p "$home"/{config,data/$APP_ID,state,cache} "$session_dir/runtime"
touch "$home/data/$APP_ID/onboarding_complete"
chmod 700 "$session_dir/runtime"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R "$TEST_UID:$TEST_UID" "$session_dir"
  as_user=(setpriv --reuid="$TEST_UID" --regid="$TEST_UID" --clear-groups)
fi
"${as_user[@]}" env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" \
  XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" XDG_CACHE_HOME="$home/cache" \
  XDG_RUNTIME_DIR="$session_dir/runtime" NO_AT_BRIDGE=1 EXPECTED="$EXPECTED" \
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  dbus-run-session -- bash "$0" --session "$build_dir" "$session_dir"
