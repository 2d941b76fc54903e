#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: C++ unit tests, backend and
# end-to-end tests under their own Xvfb and D-Bus session, and the page's tests.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -e /.flatpak-info ]; then
  echo "error: /.flatpak-info exists; every GLib program would wait ~50 s for portals. Remove it (it is left behind by a sandboxed WebKit run as root)." >&2
  exit 1
fi

scripts/setup.sh
build_dir=${TAVRO_BUILD_DIR:-build}
# Tests never reach out to the product website: the updater checks a closed loopback port.
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRO_UPDATE_ENDPOINT=http://127.0.0.1:9/updates/latest.json
cmake --build "$build_dir"
(cd page && npm test --silent)
ctest --test-dir "$build_dir" --output-on-failure -j2 --timeout 600
