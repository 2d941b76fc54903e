# shellcheck shell=bash
# A headless KDE Plasma 5.27 session for the whole-program test (sourced, not run, after
# tavro_session.sh and sway_session.sh, whose user, run and helpers it shares): KWin with a virtual
# output, the real xdg-desktop-portal with KDE's backend, and a keyboard that feeds keys into KWin's
# input path through its fake-input protocol, so a chord reaches KDE's shortcut service as a real
# keyboard's would. kde_session_start runs inside the session's own D-Bus session.

# build_dir and session_dir come from wayland_session_helpers (sway_session.sh).
# shellcheck disable=SC2154
# The backend lives in the architecture's libexec folder; its D-Bus service file names it.
KDE_PORTAL_BACKEND=$(sed -n 's/^Exec=//p' /usr/share/dbus-1/services/org.freedesktop.impl.portal.desktop.kde.service 2>/dev/null)
readonly KDE_PORTAL_BACKEND=${KDE_PORTAL_BACKEND:-xdg-desktop-portal-kde}
readonly KDE_PORTAL=/usr/libexec/xdg-desktop-portal

# kde_session_check_tools: the programs the session needs, or a clear error.
kde_session_check_tools() {
  skip_unless_debian_12 "KDE Plasma 5.27"
  sway_session_check_tools
  local tool
  for tool in kwin_wayland kbuildsycoca5 "$KDE_PORTAL_BACKEND" "$KDE_PORTAL"; do
    command -v "$tool" >/dev/null || { echo "error: $tool is missing; install kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 libkf5service-bin" >&2; exit 1; }
  done
}

# kde_bus_has NAME: whether NAME has an owner on the session bus.
kde_bus_has() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner "$1" 2>/dev/null | grep -q true
}

# kde_session_start BUILD_DIR SESSION_DIR (inside the session): KWin on a virtual output, the portal
# and its KDE backend, and the resident keyboard, which presses each chord written to
# $session_dir/keys (held open on fd 4). Defines the session's helpers and ends everything it
# starts on exit.
kde_session_start() {
  wayland_session_helpers "$1" "$2"
  export XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION=5 KDE_FULL_SESSION=true
  # Software compositing: the virtual output needs no OpenGL, and this spares the processor.
  export KWIN_COMPOSE=Q QT_QPA_PLATFORM=wayland

  # KWin offers its fake-input protocol only to a program that a desktop file names with it.
  local keyboard="$build_dir/tests/e2e/kwin_test_keyboard"
  [ -x "$keyboard" ] || fail "$keyboard is not built (install plasma-wayland-protocols and configure again)"
  mkdir -p "$XDG_DATA_HOME/applications"
  cat >"$XDG_DATA_HOME/applications/tavro-test-keyboard.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Tavro test keyboard
Exec=$keyboard
NoDisplay=true
X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input
DESKTOP
  kbuildsycoca5 --noincremental >"$session_dir/sycoca.out" 2>&1 || fail "kbuildsycoca5 failed"

  # /usr/bin/kwin_wayland carries the file capability cap_sys_resource, which a process whose
  # bounding set lacks it (a container) cannot exec; a plain copy has none and runs.
  cp /usr/bin/kwin_wayland "$session_dir/kwin_wayland"
  "$session_dir/kwin_wayland" --virtual --width 1280 --height 800 --socket tavro-kwin \
    --no-lockscreen >"$session_dir/kwin.out" 2>&1 &
  pids+=($!)
  export WAYLAND_DISPLAY=tavro-kwin
  wait_until 20000 test -S "$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY" || fail "KWin did not open its socket"
  wait_until 20000 kde_bus_has org.kde.kglobalaccel || fail "KWin's shortcut service did not start"

  "$KDE_PORTAL_BACKEND" >"$session_dir/portal_kde.out" 2>&1 &
  pids+=($!)
  wait_until 20000 kde_bus_has org.freedesktop.impl.portal.desktop.kde || fail "KDE's portal backend did not start"
  # Only KDE's backend, as on a Plasma system: the portal would otherwise try every backend installed.
  mkdir -p "$session_dir/portals"
  cp /usr/share/xdg-desktop-portal/portals/kde.portal "$session_dir/portals/"
  XDG_DESKTOP_PORTAL_DIR="$session_dir/portals" "$KDE_PORTAL" >"$session_dir/portal.out" 2>&1 &
  pids+=($!)
  wait_until 20000 kde_bus_has org.freedesktop.portal.Desktop || fail "the portal did not start"

  mkfifo "$session_dir/keys"
  "$keyboard" <"$session_dir/keys" >"$session_dir/keyboard.out" 2>&1 &
  pids+=($!)
  exec 4>"$session_dir/keys"
  wait_until 5000 grep -qx ready "$session_dir/keyboard.out" || fail "the test keyboard did not start"
}

# kde_shortcut_components: the object paths of the components registered with KDE's shortcut
# service, one a line.
kde_shortcut_components() {
  gdbus call --session --dest org.kde.kglobalaccel --object-path /kglobalaccel \
    --method org.kde.KGlobalAccel.allComponents | grep -o "/component/[A-Za-z0-9_]*"
}

# kde_shortcut_registered ID: whether a component of KDE's shortcut service holds a shortcut ID.
kde_shortcut_registered() {
  local component
  for component in $(kde_shortcut_components); do
    gdbus call --session --dest org.kde.kglobalaccel --object-path "$component" \
      --method org.kde.kglobalaccel.Component.shortcutNames 2>/dev/null | grep -qF "'$1'" && return 0
  done
  return 1
}

# select_all_by_keys: selects the focused entry's text with Ctrl+A on KWin's keyboard, as a user
# does. Under KWin the entry's own selection at start did not last until the first key: a typed
# letter was appended to the text rather than replacing it.
select_all_by_keys() {
  echo ctrl+a >&4
  wait_until 5000 grep -qx "sent ctrl+a" "$session_dir/keyboard.out" || fail "the test keyboard did not press Ctrl+A"
}
