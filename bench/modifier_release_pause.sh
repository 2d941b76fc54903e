#!/usr/bin/env bash
# How long an application needs between the release of a Shift and Ctrl that the user still holds
# and the injected Ctrl+C, for the copy to get the selection. For each application (GTK, Qt,
# Chromium, LibreOffice Writer, Java Swing) a text is selected, Ctrl+Shift are held (xdotool
# keydown), and bench/modifier_release_probe runs Tavro's own held-modifier path: release both,
# pause, Ctrl+C through XTest. A try succeeds when the clipboard holds the selected text within
# 1 s (Tavro's limit for the copy). Prints the successes per application and pause; the pauses are
# taken in turn, so load on the machine falls on all of them alike. The column "held" is the
# control: Ctrl+C with nothing released, which the application takes as Ctrl+Shift+C.
#   scripts/with_x_session.sh -- bench/modifier_release_pause.sh [--tries N] [--pauses "held 0 10 20 40 80"]
#                                [--apps "gtk qt chromium writer java"] BUILD_DIR
# Needs zenity, xdotool, xclip; Qt needs python3-pyqt5, Writer libreoffice-writer (with
# libreoffice-gtk3 it runs as it does on GNOME), Java a JDK (java runs the source file). An
# application whose program is missing is left out with a note.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/e2e/tavro_session.sh
source "$here/../tests/e2e/tavro_session.sh"

tries=10
pauses="held 0 10 20 40 80"
apps="gtk qt chromium writer java"
while [ $# -gt 1 ]; do
  case "$1" in
    --tries) tries=$2; shift 2 ;;
    --pauses) pauses=$2; shift 2 ;;
    --apps) apps=$2; shift 2 ;;
    *) break ;;
  esac
done
session_usage='[--tries N] [--pauses "MS..."] [--apps "NAME..."] BUILD_DIR'
session_start "$@"
probe="$build_dir/bench/modifier_release_probe"
[ -x "$probe" ] || fail "$probe is not built"

# What every application holds, selected; the copy must bring its words to the clipboard.
readonly WORDS="fodbolt med mine venner"

# --- The applications: each start_NAME opens one window holding MISSPELLED and sets app_window. ---
app_window=""
find_window() { app_window=$(xdotool search --limit 1 --name "$1" 2>/dev/null) && [ -n "$app_window" ]; }
launch() { # launch WINDOW_NAME_PATTERN TIMEOUT_MS COMMAND...: starts COMMAND, waits for its window
  local pattern=$1 timeout=$2
  shift 2
  "$@" >>"$session_dir/apps.out" 2>&1 &
  session_pids+=($!)
  wait_until "$timeout" find_window "$pattern"
}

start_gtk() { launch "^GTK probe\$" 20000 zenity --entry --width 720 --title "GTK probe" --text "Tekst:" --entry-text "$MISSPELLED"; }

start_qt() {
  /usr/bin/python3 -c 'import PyQt5' 2>/dev/null || return 2
  launch "^Qt probe\$" 30000 /usr/bin/python3 -c '
import sys
from PyQt5.QtWidgets import QApplication, QPlainTextEdit
app = QApplication(sys.argv)
edit = QPlainTextEdit(sys.argv[1])
edit.setWindowTitle("Qt probe")
edit.resize(720, 200)
edit.show()
app.exec_()' "$MISSPELLED"
}

start_chromium() {
  command -v chromium >/dev/null || return 2
  open_chromium_textarea "$MISSPELLED"
  app_window=$chromium_window
}

start_writer() {
  command -v soffice >/dev/null || return 2
  local profile="$session_dir/writer-profile" document="$session_dir/probe.fodt"
  # A fresh profile without the tip of the day, which would open over the document.
  mkdir -p "$profile/user"
  cat >"$profile/user/registrymodifications.xcu" <<'XCU'
<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="ShowTipOfTheDay" oor:op="fuse"><value>false</value></prop></item>
<item oor:path="/org.openoffice.Office.Common/Misc"><prop oor:name="FirstRun" oor:op="fuse"><value>false</value></prop></item>
</oor:items>
XCU
  cat >"$document" <<FODT
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"
  office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text><text:p>$MISSPELLED</text:p></office:text></office:body></office:document>
FODT
  SAL_USE_VCLPLUGIN=gtk3 launch "^probe.fodt - LibreOffice Writer\$" 120000 \
    soffice -env:UserInstallation="file://$profile" --norestore --nologo --writer "$document"
}

start_java() {
  command -v java >/dev/null || return 2
  local source="$session_dir/TextProbe.java"
  cat >"$source" <<'JAVA'
import javax.swing.*;
public class TextProbe {
  public static void main(String[] args) {
    SwingUtilities.invokeLater(() -> {
      JFrame frame = new JFrame("Java probe");
      JTextArea area = new JTextArea(args[0], 5, 60);
      frame.add(area);
      frame.pack();
      frame.setDefaultCloseOperation(JFrame.EXIT_ON_CLOSE);
      frame.setVisible(true);
      area.requestFocusInWindow();
    });
  }
}
JAVA
  launch "^Java probe\$" 60000 java "$source" "$MISSPELLED"
}

# --- One try: select all, a sentinel in the clipboard, Ctrl+Shift held, the probe's sequence. ---
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
clipboard_has_words() { [[ $(clipboard) == *"$WORDS"* ]]; }
clipboard_is() { [ "$(clipboard)" = "$1" ]; }

focus_app() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1" 2>/dev/null
}

# sentinel_in_clipboard: a text of this bench's own in the clipboard. A copy that came too late
# for the try before may still take the clipboard meanwhile: then the sentinel is put there again.
sentinel_in_clipboard() {
  local sentinel="sentinel $RANDOM$RANDOM"
  for _ in 1 2 3; do
    printf '%s' "$sentinel" | xclip -selection clipboard -i
    wait_until 2000 clipboard_is "$sentinel" && return 0
  done
  fail "xclip did not keep the clipboard"
}

# try_once WINDOW PAUSE_MS: answers 0 when the copy got the selection within 1 s, 2 when it got
# it only later (a slow application, not a key that was still held), 1 when it never did.
try_once() {
  local window=$1 pause=$2 answer outcome=1
  focus_app "$window"
  xdotool key --clearmodifiers ctrl+a
  sentinel_in_clipboard
  xdotool keydown ctrl+shift
  echo "$pause" >&"${PROBE[1]}"
  read -r answer <&"${PROBE[0]}" || fail "the probe ended"
  [ "$answer" = sent ] || { xdotool keyup ctrl+shift; fail "the probe answered \"$answer\""; }
  if wait_until 1000 clipboard_has_words; then
    outcome=0
  elif wait_until 3000 clipboard_has_words; then
    outcome=2
  fi
  xdotool keyup ctrl+shift
  return "$outcome"
}

# warm_up WINDOW: a plain Ctrl+C, given all the time it needs: the first copy may pay for the
# application's clipboard set-up, and is not counted.
warm_up() {
  focus_app "$1"
  xdotool key --clearmodifiers ctrl+a
  sentinel_in_clipboard
  xdotool key --clearmodifiers ctrl+c
  wait_until 20000 clipboard_has_words
}

coproc PROBE { "$probe"; }
session_pids+=("$PROBE_PID")
read -r ready <&"${PROBE[0]}" && [ "$ready" = ready ] || fail "the probe did not start"

# measure WINDOW PAUSE: one try, counted in its cell.
measure() {
  try_once "$1" "$2"
  case $? in
    0) copied[$2]=$((copied[$2] + 1)) ;;
    2) late[$2]=$((late[$2] + 1)) ;;
  esac
}

printf '%-10s' "pause (ms)"
for pause in $pauses; do printf '%14s' "$pause"; done
echo
for app in $apps; do
  app_window=""
  start_"$app"
  case $? in
    0) ;;
    2) echo "$app: not installed, left out"; continue ;;
    *) echo "$app: its window did not open, left out ($(tail -n 5 "$session_dir/apps.out"))"; continue ;;
  esac
  window=$app_window
  warm_up "$window" || echo "$app: the warm-up copy did not arrive within 20 s"
  declare -A copied=() late=()
  for pause in $pauses; do copied[$pause]=0 late[$pause]=0; done
  for _ in $(seq "$tries"); do
    for pause in $pauses; do [ "$pause" = held ] || measure "$window" "$pause"; done
  done
  # The control goes last: Chromium takes its Ctrl+Shift+C as the inspector's shortcut, which
  # would spoil the tries after it.
  if [[ " $pauses " == *" held "* ]]; then
    for _ in $(seq "$tries"); do measure "$window" held; done
  fi
  # A cell: the copies within 1 s of the tries, and those that came later, if any.
  printf '%-10s' "$app"
  for pause in $pauses; do
    cell="${copied[$pause]}/$tries"
    ((late[$pause] == 0)) || cell+=" +${late[$pause]}"
    printf '%14s' "$cell"
  done
  echo
done
echo "(\"+N\": copies that came only 1-4 s after the chord; load average: $(cut -d' ' -f1-3 /proc/loadavg))"
