#!/usr/bin/env bash
# The whole program, where a run meets the faults that users meet: nothing selected with another
# program's text still on the clipboard, a user who moves on while a slow correction is under way,
# a clipboard owner that has stopped answering, and a page whose web process keeps crashing.
#   scripts/with_x_session.sh -- tests/e2e/run_faults_test.sh BUILD_DIR
# A stand-in service listens on the backend's socket in the run's own XDG_RUNTIME_DIR, so the test
# can see what was sent and make the answer slow.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR
source "$here/tavro_session.sh"

session_start "$@"

readonly CORRECTED="Jeg kan godt lide at spille fodbold med mine venner hver dag."
readonly OLD_CLIPBOARD="hemmeligt kodeord Sol123"
readonly COPY_ERROR="⚠ Tavro kunne ikke læse den markerede tekst"
readonly NOTHING_SELECTED="⚠ Markér noget tekst og prøv igen"
readonly BUSY_REFUSAL="Tavro is already correcting a text. Wait until the tray icon stops moving, then try again."
readonly ON_CLIPBOARD="⚠ Teksten blev ikke ændret – tryk Ctrl+V for at indsætte rettelsen"
readonly RESTART="⚠ Tavro holdt op med at virke – start Tavro igen"
test_client="$build_dir/tests/e2e/x11_test_client"
requests="$session_dir/requests"
delay_file="$session_dir/delay"

start_stand_in() {
  ! service_healthy || fail "something already answers on $service_socket"
  python3 "$here/stand_in_service.py" "$service_socket" "$requests" "$delay_file" >"$session_dir/stand_in.out" 2>&1 &
  session_pids+=($!)
  wait_until 20000 service_healthy || fail "the stand-in service did not start: $(cat "$session_dir/stand_in.out")"
}

requests_made() { wc -l <"$requests"; }
clipboard_text() { xclip -o -selection clipboard 2>/dev/null; }
run_ended() { ! tray_status_is "◌ Tavro retter tekst..." && log_has_from "$1" "$2"; }

# expect_run_end FIRST TIMEOUT_MS LOG_LINE TRAY_TEXT: the run logged LINE and the tray shows TEXT.
expect_run_end() {
  wait_until "$2" run_ended "$1" "$3" || fail "the run did not end with \"$3\""
  wait_until 5000 tray_status_is "$4" || fail "tray status is \"$(tray_status)\", not \"$4\""
}

[ -x "$test_client" ] || fail "$test_client is not built"
: >"$requests"
start_stand_in
start_tavro

echo "== nothing selected, another program's text on the clipboard"
printf '%s' "$OLD_CLIPBOARD" | xclip -i -selection clipboard -quiet >/dev/null 2>&1 &
session_pids+=($!)
wait_until 5000 bash -c "[ \"\$(xclip -o -selection clipboard 2>/dev/null)\" = '$OLD_CLIPBOARD' ]" || fail "xclip did not take the clipboard"
open_text_app "$MISSPELLED"
xdotool key --clearmodifiers End  # the cursor in the text, nothing selected
first=$(($(log_line_count) + 1))
press_hotkey "$first"
expect_run_end "$first" 10000 "Copy brought nothing new: nothing was selected" "$NOTHING_SELECTED"
[ "$(requests_made)" -eq 0 ] || fail "a request was sent: $(cat "$requests")"
[ "$(clipboard_text)" = "$OLD_CLIPBOARD" ] || fail "the clipboard changed to \"$(clipboard_text)\""
! log_has_from "$first" "Paste started" || fail "a paste was started"
text_app_text_is "$MISSPELLED" || fail "the text changed to \"$(text_app_text)\""
close_text_app
echo "ok: nothing sent, nothing pasted"

# Where the user goes while the correction takes 3 s: a click at the text's start in the same
# document, or a second document; and a user unsure whether the press took, who presses again.
echo 3 >"$delay_file"
# Tavro's XEmbed tray icon, in trayer's panel, for a user who clicks it to see what Tavro is doing.
trayer --edge top --align right --widthtype request --height 32 >/dev/null 2>&1 &
session_pids+=($!)
# The icon's window is named after the tray's title; once embedded it sits deep in the panel's tree.
tray_icon_window() { xwininfo -root -tree 2>/dev/null | grep -E '^ {8,}0x[0-9a-f]+ "Tavro' | head -n1 | awk '{print $1}'; }
tray_icon_embedded() { [ -n "$(tray_icon_window)" ]; }
tavro_windows_shown() { xdotool search --onlyvisible --pid "$tavro_pid" 2>/dev/null | wc -l; }
more_tavro_windows_than() { [ "$(tavro_windows_shown)" -gt "$1" ]; }
wait_until 20000 tray_icon_embedded || fail "Tavro's tray icon was not embedded in trayer's panel"

# A StatusNotifier panel draws Tavro's item in a window of its own, which takes no focus, and tells
# Tavro of a click on the item over the session bus. The stand-in: a click on trayer's panel beside
# Tavro's icon (its frame), and the call that a panel makes for a right click on an item.
panel_click() {
  local panel
  panel=$(xwininfo -root -tree 2>/dev/null | grep -F '"panel": ("panel" "trayer")' | awk '{print $1}')
  eval "$(xdotool getwindowgeometry --shell "$panel")"
  xdotool mousemove "$X" "$Y" click 1
  gdbus call --session --dest "$tray_bus_name" --object-path "${tray_menu_path%/Menu}" \
    --method org.kde.StatusNotifierItem.ContextMenu "$X" "$Y" >/dev/null 2>&1
}

for move in second-press tray-click panel-click click other-window; do
  echo "== the user moves on during a slow correction: $move"
  if [ "$move" = other-window ]; then
    # Opened first and behind the text: a busy machine takes longer to start it than the
    # correction takes, and the user only switches to it.
    zenity --entry --title "Et andet dokument" --text "Tekst:" --entry-text "Et andet dokument." >/dev/null 2>&1 &
    other_pid=$!
    session_pids+=("$other_pid")
    other_window=$(window_named "Et andet dokument") || fail "the other document did not open"
  fi
  open_text_app "$MISSPELLED"
  copied_window=$text_app_window
  first=$(($(log_line_count) + 1))
  sent_before=$(requests_made)
  press_hotkey "$first"
  wait_until 10000 bash -c "[ \$(wc -l <'$requests') -gt $sent_before ]" || fail "no request reached the service"
  if [ "$move" = second-press ] || [ "$move" = tray-click ] || [ "$move" = panel-click ]; then
    if [ "$move" = second-press ]; then
      xdotool key --clearmodifiers ctrl+shift+r
    elif [ "$move" = panel-click ]; then
      panel_click
    else
      # A click on the icon opens Tavro's menu; Esc closes it again.
      shown=$(tavro_windows_shown)
      eval "$(xdotool getwindowgeometry --shell "$(tray_icon_window)")"
      xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
      wait_until 5000 more_tavro_windows_than "$shown" || fail "Tavro's menu did not open"
      xdotool key Escape
    fi
    expect_run_end "$first" 15000 "Paste completed" "$CORRECTED_STATUS"
    wait_until 5000 text_app_text_is "$CORRECTED" || fail "the text is \"$(text_app_text)\", not \"$CORRECTED\""
    ! log_has_from "$first" "Paste skipped" || fail "the $move was taken for moving on"
    close_text_app
    echo "ok: a $move is no reason to skip the paste"
    continue
  elif [ "$move" = click ]; then
    xdotool mousemove --window "$copied_window" 20 60 click 1
    skipped="Paste skipped: a mouse button was clicked after the copy"
  else
    xdotool windowactivate --sync "$other_window" 2>/dev/null || xdotool windowfocus --sync "$other_window"
    skipped="Paste skipped: the focus moved after the copy"
  fi
  expect_run_end "$first" 15000 "$skipped" "$ON_CLIPBOARD"
  [ "$(clipboard_text)" = "$CORRECTED" ] || fail "the clipboard holds \"$(clipboard_text)\", not the correction"
  ! log_has_from "$first" "Paste completed" || fail "the correction was pasted"
  if [ "$move" = other-window ]; then
    text_app_text_is "Et andet dokument." || fail "the other document changed to \"$(text_app_text)\""
    kill "$other_pid"
  fi
  xdotool windowactivate --sync "$copied_window" 2>/dev/null || xdotool windowfocus --sync "$copied_window"
  text_app_text_is "$MISSPELLED" || fail "the copied document changed to \"$(text_app_text)\""
  close_text_app
  echo "ok: not pasted, the correction waits on the clipboard"
done
echo "== the command trigger during a slow correction"
open_text_app "$MISSPELLED"
first=$(($(log_line_count) + 1))
correct_selection_command || fail "the first command failed: $(cat "$session_dir/command.out")"
correct_selection_command
status=$?
[ "$status" -eq 3 ] || fail "a command during the run ended with status $status, not 3: $(cat "$session_dir/command.out")"
grep -qF "tavro: $BUSY_REFUSAL" "$session_dir/command.out" || fail "the refusal says \"$(cat "$session_dir/command.out")\""
expect_run_end "$first" 15000 "Paste completed" "$CORRECTED_STATUS"
wait_until 5000 text_app_text_is "$CORRECTED" || fail "the text is \"$(text_app_text)\", not \"$CORRECTED\""
# Read whole before grep: an early match would close the pipe on the reader under pipefail.
lines=$(log_messages_from "$first")
grep -qxF "Correct-selection command refused: $BUSY_REFUSAL" <<<"$lines" ||
  fail "the refusal was not logged: $(log_messages_from "$first")"
close_text_app
echo "ok: the second command was refused with status 3 and the first run corrected the text"
rm -f "$delay_file"

echo "== a clipboard owner that stops answering"
"$test_client" frozen-copy "Tavro frossen ejer" >"$session_dir/frozen.out" 2>&1 &
frozen_pid=$!
session_pids+=("$frozen_pid")
frozen_window=$(window_named "Tavro frossen ejer") || fail "the frozen owner did not open"
xdotool windowactivate --sync "$frozen_window" 2>/dev/null || xdotool windowfocus --sync "$frozen_window"
first=$(($(log_line_count) + 1))
sent_before=$(requests_made)
pressed=$(now_ms)
press_hotkey "$first"
# The copy, then at most 1.5 s for the owner: well under 6 s.
expect_run_end "$first" 6000 "Tray error status: error-copy" "$COPY_ERROR"
echo "the run ended $(($(now_ms) - pressed)) ms after the press"
grep -q "frozen" "$session_dir/frozen.out" || fail "the owner was never asked to copy"
[ "$(requests_made)" -eq "$sent_before" ] || fail "a request was sent"
# The owner stays frozen; the next press in a text application works.
open_text_app "$MISSPELLED"
first=$(($(log_line_count) + 1))
press_hotkey "$first"
expect_run_end "$first" 15000 "Paste completed" "$CORRECTED_STATUS"
wait_until 5000 text_app_text_is "$CORRECTED" || fail "the text is \"$(text_app_text)\", not \"$CORRECTED\""
close_text_app
kill -KILL "$frozen_pid" 2>/dev/null
wait "$frozen_pid" 2>/dev/null
echo "ok: the read gave up and the next press corrected the text"

echo "== the page's web process keeps crashing"
# The WebKit web processes below Tavro (other sessions may run their own on this machine).
web_processes() {
  ps -e -o pid=,ppid=,comm= | awk -v root="$tavro_pid" '
    { parent[$1] = $2; name[$1] = $3 }
    END { for (p in name) { q = p; while (q in parent && q != root && q > 1) q = parent[q]
                            if (q == root && name[p] ~ /^WebKitWebProces/) print p } }'
}
has_web_process() { [ -n "$(web_processes)" ]; }
# A web process that was not there before the crash.
new_process() {
  local p
  for p in $(web_processes); do [[ " $old " == *" $p "* ]] || return 0; done
  return 1
}
"$test_client" grab-shortcut >/dev/null && fail "another client could grab Ctrl+Shift+R while Tavro holds it"
# Three crashes within a minute are recovered from by loading the page again; the fourth is not.
for crash in 1 2 3 4; do
  wait_until 20000 has_web_process || fail "Tavro has no web process before crash $crash"
  old=$(web_processes)
  kill -KILL $old
  [ "$crash" -lt 4 ] || break
  wait_until 20000 new_process || fail "the page was not loaded again after crash $crash"
  sleep 2  # let the new page load and register before it is crashed in turn
done
wait_until 10000 tray_status_is "$RESTART" || fail "tray status is \"$(tray_status)\", not \"$RESTART\""
"$test_client" grab-shortcut || fail "Ctrl+Shift+R is still held after the page was given up"
grep -q "it is not loaded again" "$session_dir/tavro.out" || fail "Tavro did not give the page up"
correct_selection_command
status=$?
[ "$status" -eq 5 ] || fail "the command ended with status $status, not 5, after the page was given up"
grep -q "Start Tavro again" "$session_dir/command.out" || fail "the command said \"$(cat "$session_dir/command.out")\""
echo "ok: shortcut released, tray says to start Tavro again"
