# shellcheck shell=bash
# Shared by the Wayland whole-program test and the press benchmark (sourced, not run, after
# tavro_session.sh): a headless sway session run as an unprivileged user (sway refuses root) in its
# own D-Bus session, with a resident virtual keyboard (a headless seat has none), a native Wayland
# text window and Tavro. sway_session_run starts the session's side from the outer script;
# sway_session_start and what it defines run inside it.

readonly SWAY_SESSION_UID=65534

# sway_session_hand_over DIR: gives DIR (and its runtime folder, made 0700 here) to the session's
# user when run as root, so that the correction service started beside the session (below) serves
# that user from a folder of its own: Tavro sends nothing to another user's service.
sway_session_hand_over() {
  mkdir -p "$1/runtime"
  chmod 700 "$1/runtime"
  [ "$(id -u)" -ne 0 ] || chown -R "$SWAY_SESSION_UID:$SWAY_SESSION_UID" "$1"
}

# sway_session_user_prefix: the command prefix that runs a program as the session's user (nothing
# when not root), for start_service's service_runner.
sway_session_user_prefix() {
  [ "$(id -u)" -ne 0 ] || echo "setpriv --reuid=$SWAY_SESSION_UID --regid=$SWAY_SESSION_UID --clear-groups"
}

# sway_session_with_service: the outer test's start: a private folder (session_dir, removed with
# everything started when the test ends) handed over to the session's user, and the correction
# service running as that user on the socket of its runtime folder.
sway_session_with_service() {
  session_dir=$(mktemp -d)
  trap session_cleanup EXIT
  sway_session_hand_over "$session_dir"
  service_socket="$session_dir/runtime/tavro-correction-service.sock"
  service_runner=$(sway_session_user_prefix) start_service
}

# sway_session_as_user COMMAND...: runs COMMAND as the session's user (as is, when not root).
sway_session_as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid="$SWAY_SESSION_UID" --regid="$SWAY_SESSION_UID" --clear-groups "$@"
  else
    "$@"
  fi
}

# sway_session_run SESSION_DIR [NAME=VALUE...] COMMAND...: runs COMMAND as the session's user with
# only the given variables, the private XDG tree under SESSION_DIR (onboarding done, so the window
# stays hidden) and sway's headless settings. The correction service's socket belongs in
# SESSION_DIR/runtime, which is created here if it is not there yet.
sway_session_run() {
  local dir=$1 home=$1/home
  shift
  mkdir -p "$home"/{config,data/$TAVRO_APP_ID,state,cache}
  touch "$home/data/$TAVRO_APP_ID/onboarding_complete"
  sway_session_hand_over "$dir"
  sway_session_as_user env -i PATH="$PATH" HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$home/data" XDG_STATE_HOME="$home/state" XDG_CACHE_HOME="$home/cache" \
    XDG_RUNTIME_DIR="$dir/runtime" NO_AT_BRIDGE=1 \
    WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "$@"
}

# sway_session_check_tools: the tools the session needs, or a clear error.
sway_session_check_tools() {
  local tool
  for tool in sway swaymsg setpriv dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "error: $tool is missing; run scripts/setup.sh" >&2; exit 1; }
  done
  if [ -e /.flatpak-info ]; then
    echo "error: /.flatpak-info exists; GLib programs would stall for ~50 s. Remove it first." >&2
    exit 1
  fi
}

# wayland_session_helpers BUILD_DIR SESSION_DIR (inside a desktop session): the helpers every
# Wayland session shares. Everything added to pids is ended on exit; fail shows the tail of each
# session_dir/*.out.
wayland_session_helpers() {
  build_dir=$1 session_dir=$2
  pids=()
  cleanup() {
    local pid
    exec 4>&- 2>/dev/null
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null; done
  }
  trap cleanup EXIT
  log="$XDG_STATE_HOME/$TAVRO_APP_ID/logs/tavro.log"
  fail() {
    echo "FAIL: $*" >&2
    for f in "$session_dir"/*.out; do
      [ -s "$f" ] && { echo "--- ${f##*/}:" >&2; tail -n 30 "$f" >&2; }
    done
    [ -f "$log" ] && { echo "--- diagnostic log:" >&2; cat "$log" >&2; }
    exit 1
  }
  log_has() { [ -f "$log" ] && grep -qF -- "$1" "$log"; }
  log_count() { [ -f "$log" ] && grep -cF -- "$1" "$log" || echo 0; }
  text_now() { tail -n 1 "$session_dir/text.out" 2>/dev/null; }
  text_is() { [ "$(text_now)" = "$1" ]; }
}

# skip_unless_debian_12 DESKTOP: ends the test as skipped (77) on another release than Debian 12,
# whose DESKTOP it runs.
skip_unless_debian_12() {
  local codename
  codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  [ "$codename" = bookworm ] && return 0
  echo "skipped: this test runs Debian 12's $1, and this system is ${codename:-not Debian}" >&2
  exit 77
}

# sway_session_start BUILD_DIR SESSION_DIR (inside the session): sway, whose Ctrl+Shift+R runs
# `tavro --correct-selection`, and the resident keyboard, which presses each chord written to
# $session_dir/keys (held open on fd 4). Defines the session's helpers and ends everything it
# starts on exit.
sway_session_start() {
  wayland_session_helpers "$1" "$2"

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
}

# open_text_window TEXT: the native text window holding TEXT, focused, with all of it selected.
open_text_window() {
  "$build_dir/tests/e2e/wayland_text_window" "$1" >"$session_dir/text.out" 2>"$session_dir/text.err" &
  text_pid=$!
  pids+=("$text_pid")
  wait_until 10000 text_is "$1" || fail "the text window did not open"
  sleep 0.3  # let sway give it the focus
}

close_text_window() {
  kill "$text_pid"
  wait "$text_pid" 2>/dev/null
}

# start_wayland_tavro: Tavro, which must choose Wayland.
start_wayland_tavro() {
  "$build_dir/src/app/tavro" >"$session_dir/tavro.out" 2>&1 &
  pids+=($!)
  wait_until 30000 log_has "Platform: Wayland" || fail "Tavro did not choose Wayland"
  grep -F "Platform: Wayland" "$log"
}

# press_until_triggered: until the page has registered the shortcut the command is refused; presses
# Ctrl+Shift+R until a run starts.
press_until_triggered() {
  for _ in $(seq 20); do
    echo ctrl+shift+r >&4
    wait_until 2000 log_has "Shortcut triggered" && return 0
  done
  fail "no press of Ctrl+Shift+R reached Tavro"
}
