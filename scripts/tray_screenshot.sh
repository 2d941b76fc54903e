#!/usr/bin/env bash
# Takes screenshots of the tray icon in the XEmbed fallback: trayer is the only tray (no
# StatusNotifierWatcher runs), so the indicator embeds a plain X icon in it.
#   scripts/tray_screenshot.sh [build folder, default build/test]
# Writes <build>/tray-screenshots/{ready,working,error}.png, each cropped to the panel, and
# <build>/tray-screenshots/tray.png with the three side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/test}")
out="$build/tray-screenshots"
mkdir -p "$out"

inner='
  set -eu
  trayer --edge top --align right --widthtype request --height 48 --iconspacing 4 \
         --transparent false --tint 0xdddddd --SetDockType true >/dev/null 2>&1 &
  trayer_pid=$!
  sleep 1
  for status in ready working error-copy; do
    "$BUILD/tests/linux/tray_demo" --status "$status" --seconds 4 >/dev/null 2>&1 &
    demo_pid=$!
    sleep 2.5
    name=${status%%-*}
    import -window root -crop 56x48+1224+0 +repage "$OUT/$name.png"
    wait "$demo_pid"
  done
  kill "$trayer_pid"
'
BUILD="$build" OUT="$out" scripts/with_x_session.sh --no-wm -- bash -c "$inner"
convert "$out/ready.png" "$out/working.png" "$out/error.png" -background white -splice 0x2 \
  -append -scale 200% "$out/tray.png"
echo "$out/tray.png"
