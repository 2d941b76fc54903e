#!/usr/bin/env bash
# Installs the Debian package into a clean Debian 12 root made with debootstrap, the way a user
# would (apt-get install ./tavro_*.deb pulls in the dependencies), then runs the service's --help,
# a request to the installed service, and a headless start of tavro from the installed paths.
# Needs root and the Debian mirror; slow, so it is not part of scripts/test.sh.
#   scripts/package_chroot_test.sh [build dir, default build-deb]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-deb}
[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap and chroot need it)" >&2; exit 2; }
# shellcheck source-path=SCRIPTDIR
source scripts/debian_root.sh

cmake --build "$build"
out=$(mktemp -d)
trap 'root_cleanup; rm -rf "$out"' EXIT

(cd "$build" && cpack -B "$out" >/dev/null)
deb=$(ls "$out"/tavro_*_amd64.deb)
make_root bookworm "$out"
cp "$deb" "$root_dir/tmp/"

echo "== apt-get install ./$(basename "$deb")"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "/tmp/$(basename "$deb")" xvfb xauth curl >/dev/null
in_root dpkg -L tavro | grep -E '^/usr/(bin|share/applications|lib/systemd/user)/'

check_installed_service
set +e
check_installed_tavro
