#!/usr/bin/env bash
# The copy and paste keystrokes, injected through XTest, against a real GTK text entry that
# another process shows: copy puts the entry's selection on the clipboard, paste replaces the
# selection with the clipboard, and a copy started while the shortcut is still held (and grabbed)
# waits for its release instead of sending the keys to the grabbing client.
# Runs inside scripts/with_x_session.sh.   keystroke_injection_test.sh <xtest_keystroke_probe>
set -uo pipefail
probe=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Shows a zenity entry holding $1, focused, with all of its text selected.
open_entry() {
  local title=$2
  zenity --entry --title="$title" --text="Tekst" --entry-text="$1" >"$work/$title.out" 2>/dev/null &
  entry_pid=$!
  pids+=("$entry_pid")
  local window
  window=$(timeout 15 xdotool search --sync --limit 1 --name "^$title\$") || fail "no $title window"
  xdotool windowactivate --sync "$window" || fail "could not focus $title"
  sleep 0.3
  xdotool key ctrl+a
  sleep 0.2
}

# Owns the clipboard with $1 until another client takes it.
set_clipboard() {
  printf '%s' "$1" | xclip -quiet -i -selection clipboard 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do
    [ "$(xclip -o -selection clipboard 2>/dev/null)" = "$1" ] && return 0
    sleep 0.05
  done
  fail "could not set the clipboard to '$1'"
}

expect_clipboard() {
  local got=""
  for _ in $(seq 40); do
    got=$(xclip -o -selection clipboard 2>/dev/null)
    [ "$got" = "$1" ] && return 0
    sleep 0.05
  done
  fail "$2: clipboard holds '$got', expected '$1'"
}

# Presses Return in the entry so that zenity prints its text and ends.
confirm_entry() {
  xdotool key Return
  wait "$entry_pid" || fail "zenity did not end with success"
}

# Copy, then paste over the same selection.
open_entry "Hej verden" tavro-probe-1
set_clipboard "før"
"$probe" copy || fail "copy answered a failure"
expect_clipboard "Hej verden" "copy"
set_clipboard "Hej, verden!"
"$probe" paste || fail "paste answered a failure"
sleep 0.3
confirm_entry
result=$(cat "$work/tavro-probe-1.out")
[ "$result" = "Hej, verden!" ] || fail "paste left the entry as '$result'"
echo "ok: copy and paste"

# Starts a copy that waits for the grabbed shortcut, holds Ctrl+Shift+R for $1 seconds and
# answers the probe's exit status; its error text is left in $work/probe.err.
copy_with_shortcut_held() {
  "$probe" copy --grab-shortcut >"$work/probe.out" 2>"$work/probe.err" &
  local probe_pid=$!
  pids+=("$probe_pid")
  for _ in $(seq 100); do grep -q grabbed "$work/probe.out" 2>/dev/null && break; sleep 0.05; done
  grep -q grabbed "$work/probe.out" || fail "the probe did not grab the shortcut"
  xdotool keydown ctrl+shift+r
  sleep "$1"
  xdotool keyup r shift ctrl
  wait "$probe_pid"
}

# Released 400 ms after the press: the copy waits for the release, then works.
open_entry "Tre små ord" tavro-probe-2
set_clipboard "før"
copy_with_shortcut_held 0.4 || fail "copy with the shortcut held: $(cat "$work/probe.err")"
expect_clipboard "Tre små ord" "copy with the shortcut held"
xdotool key Escape
wait "$entry_pid"
echo "ok: copy while the shortcut is held"

# Held for 2 s, beyond the wait: the grab would swallow the keys, so the copy reports that
# nothing was inserted instead of answering success, and the clipboard is untouched.
open_entry "Fire små ord her" tavro-probe-3
set_clipboard "før"
copy_with_shortcut_held 2 && fail "copy with the shortcut held too long answered success"
grep -q "X11 sendte kun 0 af 4 tastetryk" "$work/probe.err" ||
  fail "unexpected error: $(cat "$work/probe.err")"
expect_clipboard "før" "copy with the shortcut held too long"
xdotool key Escape
wait "$entry_pid"
echo "ok: copy refused while the shortcut is held too long"

# A right-hand Shift or Ctrl that the user holds past the wait is released before the keys go in:
# the focused window sees it let go, and then a plain Ctrl+C (state 0x4: Control alone).
for held in Shift_R Control_R; do
  stdbuf -oL xev -name tavro-key-log -event keyboard >"$work/xev-$held.log" 2>/dev/null &
  xev_pid=$!
  pids+=("$xev_pid")
  window=$(timeout 15 xdotool search --sync --limit 1 --name '^tavro-key-log$') || fail "no xev window"
  xdotool windowactivate --sync "$window" || fail "could not focus the xev window"
  sleep 0.3
  xdotool keydown "$held"
  "$probe" copy 2>"$work/probe.err" || fail "copy with $held held: $(cat "$work/probe.err")"
  xdotool keyup "$held"
  sleep 0.3
  kill "$xev_pid"
  wait "$xev_pid" 2>/dev/null
  # One line per event: its type, then the state and keysym from the event's third line.
  events=$(awk '/^Key(Press|Release) event/ {type = $1} /keysym/ && type {
             match($0, /state 0x[0-9a-f]+/); state = substr($0, RSTART + 6, RLENGTH - 6)
             match($0, /keysym 0x[0-9a-f]+, [A-Za-z_]+/); split(substr($0, RSTART, RLENGTH), k, ", ")
             print type, k[2], state; type = "" }' "$work/xev-$held.log")
  release_line=$(grep -n "^KeyRelease $held " <<<"$events" | head -1 | cut -d: -f1)
  press_line=$(grep -n "^KeyPress c " <<<"$events" | head -1 | cut -d: -f1)
  [ -n "$release_line" ] && [ -n "$press_line" ] && [ "$release_line" -lt "$press_line" ] ||
    fail "$held was not released before the C went in; the window saw: $(tr '\n' ';' <<<"$events")"
  grep -q "^KeyPress c 0x4$" <<<"$events" ||
    fail "with $held held the C went in as: $(grep '^KeyPress c' <<<"$events")"
  echo "ok: copy with $held held"
done
