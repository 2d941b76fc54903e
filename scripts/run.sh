#!/usr/bin/env bash
# Builds Tavro if needed, starts the bundled correction service on its Unix socket in
# $XDG_RUNTIME_DIR (which only this user can enter) and runs Tavro. The service is stopped again
# when Tavro quits. Without a display it says so and offers the demo.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
Tavro needs a desktop session, Wayland or X11 (neither WAYLAND_DISPLAY nor DISPLAY is set).
To see it work on this machine anyway, run the headless demo:

    scripts/demo.sh
MSG
  exit 1
fi
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  cat >&2 <<'MSG'
Tavro needs the session's private runtime folder (XDG_RUNTIME_DIR is not set, or is not a folder).
A desktop login sets it. The correction service listens there, where no other user can reach it.
To see it work on this machine anyway, run the headless demo, which makes a folder of its own:

    scripts/demo.sh
MSG
  exit 1
fi

scripts/setup.sh
# The dev preset's folder (build/dev) is the program's own: its updater checks the website. Only
# the two programs that run are built; scripts/test.sh builds the tests in build/test.
build_dir=${TAVRO_BUILD_DIR:-build/dev}
if [ ! -x "$build_dir/src/app/tavro" ]; then
  echo "The first build compiles Tavro and its correction service: roughly 15 minutes on two cores." \
    "Later runs rebuild only what changed."
fi
cmake --preset dev -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target tavro tavro-correction-service

service="$build_dir/server/tavro-correction-service"
socket="$XDG_RUNTIME_DIR/tavro-correction-service.sock"
healthy() { curl -fsS --max-time 1 --unix-socket "$socket" http://localhost/healthz >/dev/null 2>&1; }
service_pid=""
if healthy; then
  echo "The correction service already runs on $socket; using it."
else
  "$service" --unix-socket "$socket" &
  service_pid=$!
  trap '[ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; wait 2>/dev/null' EXIT
  for _ in $(seq 100); do
    healthy && break
    kill -0 "$service_pid" 2>/dev/null || { echo "the correction service did not start" >&2; exit 1; }
    sleep 0.1
  done
fi

"$build_dir/src/app/tavro"
