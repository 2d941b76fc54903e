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
# The test preset has its own folder (build/test), where the updater checks a closed loopback
# port, so tests never reach out to the product website. TAVRO_BUILD_DIR names another folder.
build_dir=${TAVRO_BUILD_DIR:-build/test}
cmake --preset test -B "$build_dir"
cmake --build "$build_dir"
(cd page && npm test --silent)
ctest --test-dir "$build_dir" --output-on-failure -j2 --timeout 600
