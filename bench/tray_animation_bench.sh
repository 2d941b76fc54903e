#!/usr/bin/env bash
# Runs tray_animation_bench under Xvfb with trayer as the XEmbed tray, once with the 64 px icons
# that the program uses and once with full 1024 px icons for comparison.
#   bench/tray_animation_bench.sh [build folder, default build/test]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/test}")
inner='
  trayer --edge top --align right --widthtype request --height 32 >/dev/null 2>&1 &
  trayer_pid=$!
  sleep 1
  "$BENCH" --seconds 10 --icon-size 64
  "$BENCH" --seconds 10 --icon-size 1024
  kill "$trayer_pid"
'
BENCH="$build/bench/tray_animation_bench" scripts/with_x_session.sh --no-wm -- bash -c "$inner" \
  2>&1 | grep -v -e dbus-daemon -e SpiRegistry
