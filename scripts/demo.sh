#!/usr/bin/env bash
# The main job, headless: in a private X server with a window manager, the bundled correction
# service and Tavro run; a GTK text window holds a misspelled Danish sentence; the sentence is
# selected and Ctrl+Shift+R pressed. Prints the text before and after and the diagnostic log, and
# saves a screenshot.
#   scripts/demo.sh [output folder]      (default: build/test/demo)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
# A demo stays on this machine: it shares the test preset's folder, whose updater checks a closed
# loopback port.
build_dir=${TAVRO_BUILD_DIR:-build/test}
cmake --preset test -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target tavro tavro-correction-service

out_dir=$(mkdir -p "${1:-$build_dir/demo}" && cd "${1:-$build_dir/demo}" && pwd)
exec scripts/with_x_session.sh -- scripts/demo_session.sh "$build_dir" "$out_dir"
