#!/usr/bin/env bash
# Builds Tavro if needed, starts the bundled correction service on loopback and runs Tavro.
# The service is stopped again when Tavro quits. Without a display it says so and offers the demo.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<'MSG'
Tavro needs an X11 desktop session (DISPLAY is not set).
To see it work on this machine anyway, run the headless demo:

    scripts/demo.sh
MSG
  exit 1
fi

scripts/setup.sh
build_dir=${TAVRO_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_UPDATE_ENDPOINT= >/dev/null
cmake --build "$build_dir"

service="$build_dir/server/tavro-correction-service"
service_pid=""
if curl -fsS --max-time 1 http://127.0.0.1:8790/healthz >/dev/null 2>&1; then
  echo "The correction service already runs on 127.0.0.1:8790; using it."
else
  "$service" --address 127.0.0.1 --port 8790 &
  service_pid=$!
  trap '[ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; wait 2>/dev/null' EXIT
  for _ in $(seq 100); do
    curl -fsS --max-time 1 http://127.0.0.1:8790/healthz >/dev/null 2>&1 && break
    kill -0 "$service_pid" 2>/dev/null || { echo "the correction service did not start" >&2; exit 1; }
    sleep 0.1
  done
fi

"$build_dir/src/app/tavro"
