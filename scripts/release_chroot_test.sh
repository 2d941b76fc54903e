#!/usr/bin/env bash
# What a new user does on a fresh Debian release, in a root made with debootstrap: a copy of this
# source tree (its committed files only), the README's test command (scripts/test.sh, which
# installs what is missing first), then the README's package build, and the package installed
# with apt-get and started from its installed paths. Debian 13 (trixie) unless another release is
# named. Needs root and the Debian mirror; takes about an hour and a half on two cores, so it is
# not part of scripts/test.sh.
#   scripts/release_chroot_test.sh [trixie|bookworm] [output folder, default build/<release>-root]
# Leaves the package that the release built, and each step's log, in the output folder.
set -euo pipefail
cd "$(dirname "$0")/.."
release=${1:-trixie}
results=$(mkdir -p "${2:-build/$release-root}" && cd "${2:-build/$release-root}" && pwd)
[ "$(id -u)" -eq 0 ] || { echo "run as root (debootstrap and chroot need it)" >&2; exit 2; }
# shellcheck source-path=SCRIPTDIR
source scripts/debian_root.sh

out=$(mktemp -d)
trap 'root_cleanup; rm -rf "$out"' EXIT
started=$SECONDS
took() { echo "   ($(((SECONDS - started) / 60)) min so far)"; }

make_root "$release" "$out"
took
echo "== a copy of the source tree in /src"
mkdir "$root_dir/src"
git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$root_dir/src"
in_root apt-get update -qq
in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
  ca-certificates >/dev/null

echo "== scripts/test.sh (log: $results/test.log)"
# The tests run their own X servers and D-Bus sessions; their processes end with them.
if ! in_root sh -c 'cd /src && scripts/test.sh' >"$results/test.log" 2>&1; then
  tail -40 "$results/test.log" >&2
  echo "scripts/test.sh failed on $release; the whole log is $results/test.log" >&2
  exit 1
fi
grep -E 'tests passed|Tests +[0-9]+ passed' "$results/test.log" || true
took

echo "== the README's package build (log: $results/package.log)"
in_root sh -c 'cd /src && cmake -S . -B build-deb -G Ninja -DTAVRO_SELF_UPDATE=OFF \
    -DTAVRO_BUILD_TESTS=OFF -DTAVRO_BUILD_BENCH=OFF && cmake --build build-deb &&
  cd build-deb && cpack' >"$results/package.log" 2>&1 ||
  { tail -40 "$results/package.log" >&2; exit 1; }
deb=$(cd "$root_dir/src/build-deb" && ls tavro_*_amd64.deb)
cp "$root_dir/src/build-deb/$deb" "$results/"
took

echo "== apt-get install ./$deb"
in_root sh -c "cd /src/build-deb && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./$deb" >/dev/null
in_root dpkg -L tavro | grep -E '^/usr/(bin|share/applications|lib/systemd/user)/'
check_installed_service
check_installed_tavro
took
echo "The package built on $release: $results/$deb"
