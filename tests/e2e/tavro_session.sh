# shellcheck shell=bash
# Shared by the whole-program test and the hotkey benchmark (sourced, not run): a private XDG
# environment, the bundled correction service, Tavro itself, a text application, the diagnostic log
# and the tray's exported menu. Must run inside scripts/with_x_session.sh (own X server and bus).
# Every process started here is ended by session_cleanup, which the caller traps on EXIT.

readonly TAVRO_APP_ID=dk.tavro.helper
readonly TEXT_APP_TITLE="Tavro tekstprøve"
# The sentence every run corrects ("fodbolt" becomes "fodbold"), and the tray's line once it is done.
readonly MISSPELLED="Jeg kan godt lide at spille fodbolt med mine venner hver dag."
readonly READY="✓ Tavro er klar"
# The tray after MISSPELLED was corrected: it names the word it changed.
readonly CORRECTED_STATUS="✓ 1 ord rettet: fodbolt → fodbold – Ctrl+Z fortryder"

session_pids=()

# session_init BUILD_DIR: a fresh HOME and XDG tree, with onboarding done so the window stays hidden.
# The private XDG_RUNTIME_DIR holds the correction service's socket, so parallel runs never meet.
session_init() {
  build_dir=$(cd "$1" && pwd)
  [ -n "${DISPLAY:-}" ] || { echo "error: no DISPLAY; run under scripts/with_x_session.sh" >&2; exit 2; }
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "error: no session bus; run under scripts/with_x_session.sh" >&2; exit 2; }
  session_dir=$(mktemp -d)
  export HOME="$session_dir/home"
  export XDG_CONFIG_HOME="$session_dir/config" XDG_DATA_HOME="$session_dir/data"
  export XDG_STATE_HOME="$session_dir/state" XDG_CACHE_HOME="$session_dir/cache"
  export XDG_RUNTIME_DIR="$session_dir/runtime"
  # No accessibility bus: its activation only slows every GTK program down here.
  export NO_AT_BRIDGE=1
  mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_STATE_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME/$TAVRO_APP_ID"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  touch "$XDG_DATA_HOME/$TAVRO_APP_ID/onboarding_complete"
  diagnostic_log="$XDG_STATE_HOME/$TAVRO_APP_ID/logs/tavro.log"
  service_socket="$XDG_RUNTIME_DIR/tavro-correction-service.sock"
}

# session_start BUILD_DIR: session_init, with session_cleanup trapped on EXIT. Any other arguments
# end the script with its usage line: "$0 $session_usage", by default "$0 BUILD_DIR".
session_start() {
  [ $# -eq 1 ] || { echo "usage: $0 ${session_usage:-BUILD_DIR}" >&2; exit 2; }
  session_init "$1"
  trap session_cleanup EXIT
}

session_cleanup() {
  local pid
  for pid in "${session_pids[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${session_pids[@]}"; do wait "$pid" 2>/dev/null; done
  [ -n "${session_dir:-}" ] && rm -rf "$session_dir"
}

fail() {
  echo "FAIL: $*" >&2
  [ -f "${session_dir:-}/tavro.out" ] && { echo "--- Tavro's output:" >&2; tail -n 40 "$session_dir/tavro.out" >&2; }
  [ -f "${diagnostic_log:-}" ] && { echo "--- diagnostic log:" >&2; cat "$diagnostic_log" >&2; }
  exit 1
}

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# wait_until TIMEOUT_MS COMMAND...: runs COMMAND every 20 ms until it succeeds; fails after the timeout.
wait_until() {
  local deadline=$(($(now_ms) + $1))
  shift
  until "$@"; do
    (($(now_ms) < deadline)) || return 1
    sleep 0.02
  done
}

# service_curl PATH [CURL OPTIONS...]: a request to the service over its socket, as Tavro sends it.
service_curl() {
  local path=$1
  shift
  curl -fsS --unix-socket "$service_socket" "$@" "http://localhost$path"
}
service_healthy() { service_curl /healthz --max-time 1 >/dev/null 2>&1; }

start_service() {
  local service="$build_dir/server/tavro-correction-service"
  [ -x "$service" ] || fail "the correction service $service is not built"
  ! service_healthy || fail "something already answers on $service_socket"
  # service_runner, when set, is a command prefix that runs the service as another user. It must
  # be a program, not a shell function: a function would run in a forked shell, and the pid kept
  # here would be that shell's, leaving the service behind when the session ends.
  ${service_runner:-} "$service" --unix-socket "$service_socket" >"$session_dir/service.out" 2>&1 &
  service_pid=$!
  session_pids+=("$service_pid")
  wait_until 60000 service_healthy || fail "the correction service did not start: $(cat "$session_dir/service.out")"
}

stop_service() {
  kill "$service_pid" 2>/dev/null
  wait "$service_pid" 2>/dev/null
  wait_until 5000 bash -c "! curl -fsS --max-time 1 --unix-socket '$service_socket' http://localhost/healthz >/dev/null 2>&1" ||
    fail "the correction service still answers"
}

# The service's own answer for TEXT in LANGUAGE, which Tavro must paste.
service_correction() {
  local body
  body=$(node -e 'process.stdout.write(JSON.stringify({language: process.argv[1], text: process.argv[2]}))' "$2" "$1")
  service_curl /correct --max-time 10 -H 'Content-Type: application/json' --data-binary "$body" |
    node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>process.stdout.write(JSON.parse(s).correctedText))'
}

start_tavro() {
  local tavro="$build_dir/src/app/tavro"
  [ -x "$tavro" ] || fail "$tavro is not built"
  "$tavro" >"$session_dir/tavro.out" 2>&1 &
  tavro_pid=$!
  session_pids+=("$tavro_pid")
  wait_until 60000 tray_menu_found || fail "Tavro's tray menu did not appear on the session bus"
}

# Finds the bus name that Tavro's process owns and the object path of its exported tray menu.
tray_menu_found() {
  kill -0 "$tavro_pid" 2>/dev/null || fail "Tavro exited early"
  local name pid child
  for name in $(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.ListNames | grep -o "':[0-9.]*'" | tr -d "'"); do
    pid=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
      --method org.freedesktop.DBus.GetConnectionUnixProcessID "$name" 2>/dev/null | grep -o '[0-9]\+' | tail -n1)
    [ "$pid" = "$tavro_pid" ] || continue
    child=$(gdbus introspect --session --dest "$name" --object-path /org/ayatana/NotificationItem 2>/dev/null |
      grep -o 'node [A-Za-z0-9_]\+' | head -n1 | cut -d' ' -f2)
    [ -n "$child" ] || continue
    tray_bus_name=$name
    tray_menu_path=/org/ayatana/NotificationItem/$child/Menu
    return 0
  done
  return 1
}

# The tray menu's first line: the status text.
tray_status() {
  gdbus call --session --dest "$tray_bus_name" --object-path "$tray_menu_path" \
    --method com.canonical.dbusmenu.GetLayout -- 0 -1 '@as []' |
    grep -o "'label': <'[^']*'>" | head -n1 | sed "s/^'label': <'//; s/'>\$//"
}

tray_status_is() { [ "$(tray_status)" = "$1" ]; }

# window_named TITLE: the id of the window titled TITLE, once it is there. A search that meets a
# window closing as it reads it (the text application closed just before, or another program's)
# fails with BadWindow, so the search is asked again rather than taken as "not there".
find_window_named() { found_window=$(xdotool search --limit 1 --name "^$1\$" 2>/dev/null) && [ -n "$found_window" ]; }
window_named() { wait_until 20000 find_window_named "$1" && echo "$found_window"; }

# open_text_app TEXT: a text entry holding TEXT, focused, with all of its text selected.
open_text_app() {
  zenity --entry --width 720 --title "$TEXT_APP_TITLE" --text "Tekst:" --entry-text "$1" >"$session_dir/text_app.out" 2>/dev/null &
  text_app_pid=$!
  session_pids+=("$text_app_pid")
  text_app_window=$(window_named "$TEXT_APP_TITLE") || fail "the text application did not open"
  xdotool windowactivate --sync "$text_app_window" 2>/dev/null || xdotool windowfocus --sync "$text_app_window"
  xdotool key --clearmodifiers ctrl+a
}

# The text application's current text, read by selecting and copying it.
text_app_text() {
  xdotool key --clearmodifiers ctrl+a ctrl+c
  sleep 0.1
  xclip -o -selection clipboard 2>/dev/null
}

text_app_text_is() { [ "$(text_app_text)" = "$1" ]; }

close_text_app() {
  kill "$text_app_pid" 2>/dev/null
  wait "$text_app_pid" 2>/dev/null
}

# open_chromium_textarea TEXT: Chromium (a fresh profile, no network chatter, the page in a window
# of its own) showing a textarea that holds TEXT, focused with all of it selected whenever the page
# loads. The page's title tells its state: "Tavro textarea <load time>" once loaded, then
# "Tavro textarea: <text>" after each change of the text. Sets chromium_window.
open_chromium_textarea() {
  command -v chromium >/dev/null || fail "chromium is not installed; run scripts/setup.sh"
  local page="$session_dir/textarea.html" sandbox=()
  python3 - "$1" >"$page" <<'PAGE'
import html, sys
print('<!doctype html><meta charset="utf-8"><title>Tavro textarea</title>'
      '<textarea id="t" style="width:90vw;height:60vh">' + html.escape(sys.argv[1]) + '</textarea>'
      '<script>const t = document.getElementById("t");'
      'addEventListener("load", () => { t.focus(); t.select();'
      ' document.title = "Tavro textarea " + performance.timeOrigin; });'
      't.addEventListener("input", () => { document.title = "Tavro textarea: " + t.value; });</script>')
PAGE
  # Chromium's sandbox refuses to run as root.
  [ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
  chromium "${sandbox[@]}" --no-first-run --disable-gpu --password-store=basic \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$session_dir/chromium" --app="file://$page" >"$session_dir/chromium.out" 2>&1 &
  chromium_pid=$!
  session_pids+=("$chromium_pid")
  wait_until 60000 chromium_textarea_found || fail "Chromium did not open the textarea: $(tail -n 5 "$session_dir/chromium.out")"
}
# A search may meet one of Chromium's windows going away meanwhile: it is asked again.
chromium_textarea_found() {
  chromium_window=$(xdotool search --limit 1 --name "^Tavro textarea [0-9]" 2>/dev/null) && [ -n "$chromium_window" ]
}
chromium_textarea_focus() {
  xdotool windowactivate --sync "$chromium_window" 2>/dev/null || xdotool windowfocus --sync "$chromium_window"
}
# reload_chromium_textarea: the page loaded afresh, its text as it was opened and all selected.
reload_chromium_textarea() {
  chromium_textarea_focus
  title_before_reload=$(xdotool getwindowname "$chromium_window")
  xdotool key --clearmodifiers F5
  wait_until 20000 chromium_textarea_reloaded || fail "the textarea page did not load again"
}
# Loaded (a load time in the title) and not the title from before the reload.
chromium_textarea_reloaded() {
  local title
  title=$(xdotool getwindowname "$chromium_window" 2>/dev/null) &&
    [ "$title" != "$title_before_reload" ] && [[ $title =~ ^Tavro\ textarea\ [0-9] ]]
}
# The textarea's text after its last change, from the page's title.
chromium_textarea_text() {
  local title
  title=$(xdotool getwindowname "$chromium_window" 2>/dev/null) && [[ $title == "Tavro textarea: "* ]] &&
    printf '%s' "${title#Tavro textarea: }"
}
chromium_textarea_text_is() { [ "$(chromium_textarea_text)" = "$1" ]; }

# The diagnostic log's messages (timestamps removed) from line FIRST on; every line must be well formed.
log_messages_from() {
  [ -f "$diagnostic_log" ] || return 0
  tail -n +"$1" "$diagnostic_log" | while IFS= read -r line; do
    [[ $line =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}\ [0-9]{2}:[0-9]{2}:[0-9]{2}\ \|\ (.*)$ ]] || fail "malformed log line: $line"
    printf '%s\n' "${BASH_REMATCH[1]}"
  done
}

log_line_count() { [ -f "$diagnostic_log" ] && wc -l <"$diagnostic_log" || echo 0; }

# grep reads to the end, never -q: under pipefail a grep that stops at the first match ends the
# loop that prints the log with SIGPIPE, and the check fails although the line is there.
log_has_from() { log_messages_from "$1" | grep -xF -- "$2" >/dev/null; }

# correct_selection_command: runs `tavro --correct-selection` as a desktop's key binding would; its
# output goes to $session_dir/command.out and its status is the function's.
correct_selection_command() {
  "$build_dir/src/app/tavro" --correct-selection >"$session_dir/command.out" 2>&1
}

# correct_selection_with_modifiers_held FIRST_LOG_LINE LET_GO_AT: runs `tavro --correct-selection`
# with Ctrl+Shift held, as a desktop binding that fires on the key press leaves them, and lets go
# of them once the log from FIRST_LOG_LINE on holds LET_GO_AT: "Copy started" lets go while Tavro
# waits for the keys, "Paste completed" not before Tavro has released them itself.
correct_selection_with_modifiers_held() {
  xdotool keydown ctrl+shift
  correct_selection_command || { xdotool keyup ctrl+shift; fail "tavro --correct-selection failed: $(cat "$session_dir/command.out")"; }
  wait_until 20000 log_has_from "$1" "$2"
  local seen=$?
  xdotool keyup ctrl+shift
  ((seen == 0)) || fail "the run with Ctrl+Shift held never logged \"$2\""
}

# press_hotkey FIRST_LOG_LINE: presses Ctrl+Shift+R until the page logs the press. Until the page has
# registered the shortcut a press goes to the focused application, where it does nothing.
press_hotkey() {
  for _ in $(seq 15); do
    xdotool key --clearmodifiers ctrl+shift+r
    wait_until 5000 log_has_from "$1" "Shortcut triggered" && return 0
  done
  fail "no press of Ctrl+Shift+R reached Tavro"
}
