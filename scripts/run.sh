#!/usr/bin/env bash
# Builds Tavro if needed and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
build_dir=${TAVRO_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir"
exec "$build_dir/src/app/tavro" "$@"
