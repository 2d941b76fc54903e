#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 root made with debootstrap, the way a user
# would (apt-get install ./tavro_*.deb pulls in the dependencies), then runs the service's --help,
# a request to the installed service, and a headless start of tavro from the installed paths.
# Needs root and the Debian mirror; slow, so it is not part of scripts/test.sh.
#   scripts/package_chroot_test.sh [build dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap and chroot need it)" >&2; exit 2; }

cmake --build "$build"
out=$(mktemp -d)
root="$out/root"
cleanup() {
  for mount in "$root/proc" "$root/dev/pts" "$root/dev"; do
    mountpoint -q "$mount" && umount -l "$mount"
  done
  rm -rf "$out"
}
trap cleanup EXIT

(cd "$build" && cpack -B "$out" >/dev/null)
deb=$(ls "$out"/tavro_*_amd64.deb)
echo "== debootstrap bookworm (minbase) into $root"
debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >"$out/debootstrap.log" 2>&1 ||
  { tail -20 "$out/debootstrap.log" >&2; exit 1; }
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
mount -t proc proc "$root/proc"
cp "$deb" "$root/tmp/"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

echo "== apt-get install ./$(basename "$deb")"
in_root apt-get update -qq
DEBIAN_FRONTEND=noninteractive in_root apt-get install -y -qq "/tmp/$(basename "$deb")" xvfb xauth curl >/dev/null
in_root dpkg -L tavro | grep -E '^/usr/(bin|share/applications|lib/systemd/user)/'

echo "== tavro-correction-service --help"
in_root /usr/bin/tavro-correction-service --help | head -5

echo "== the installed service corrects a text"
in_root sh -c '/usr/bin/tavro-correction-service --unix-socket /tmp/service.sock >/tmp/service.log 2>&1 & echo $! >/tmp/service.pid
  for i in $(seq 120); do curl -fsS --unix-socket /tmp/service.sock http://localhost/healthz >/dev/null 2>&1 && break; sleep 0.5; done
  curl -fsS --unix-socket /tmp/service.sock -X POST -H "Content-Type: application/json" \
    -d "{\"language\":\"da\",\"text\":\"Jeg spiller fodbolt\"}" http://localhost/correct; echo
  status=$?; kill $(cat /tmp/service.pid) 2>/dev/null; exit $status'

echo "== headless start of tavro (Xvfb inside the root)"
set +e
in_root xvfb-run -a sh -c 'timeout 15 /usr/bin/tavro; echo "tavro ended with status $?"'
set -e
echo "(status 124 means tavro was still running when the 15 s ran out, as it should be)"
