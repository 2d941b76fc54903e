#!/usr/bin/env bash
# Installs every Debian and npm package that building, running and testing Tavro needs.
# Safe to run again: it installs only the Debian packages that are missing, and reinstalls the
# page's npm packages only when page/package-lock.json has changed. Knows Debian 12 and 13.
set -euo pipefail
cd "$(dirname "$0")/.."

# The packages whose names differ between the releases, chosen by /etc/os-release.
release_packages() {
  local ID="" VERSION_CODENAME="" PRETTY_NAME=""
  # shellcheck disable=SC1091
  [ -r /etc/os-release ] && . /etc/os-release
  case "$ID:$VERSION_CODENAME" in
    # compiler-rt (the fuzz preset's libFuzzer) of the release's own clang; on Debian 12 also the
    # real desktops that the end-to-end tests run headless: KDE Plasma 5.27 (KWin, the portal with
    # KDE's backend, KWin's fake-input protocol) and GNOME 43 (gnome-shell, GNOME's backend)
    debian:bookworm)
      echo libclang-rt-14-dev kwin-wayland xdg-desktop-portal xdg-desktop-portal-kde qtwayland5 \
        libkf5service-bin plasma-wayland-protocols gnome-shell xdg-desktop-portal-gnome
      ;;
    debian:trixie) echo libclang-rt-19-dev ;;
    *)
      cat >&2 <<MSG
scripts/setup.sh does not know this release: ${PRETTY_NAME:-no /etc/os-release} (ID=${ID:-?}, VERSION_CODENAME=${VERSION_CODENAME:-?}).
It knows Debian 12 (bookworm) and Debian 13 (trixie), whose package names it uses.
On another release, install the packages listed in scripts/setup.sh by hand, with the
compiler-rt of its clang (libclang-rt-<clang's major version>-dev), then build with cmake.
MSG
      return 1
      ;;
  esac
}

debian_packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git curl clang clang-format clang-tidy
  # host libraries
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  libx11-dev libxtst-dev libxfixes-dev libxi-dev libwayland-dev libwayland-bin libxkbcommon-dev
  libcurl4-openssl-dev nlohmann-json3-dev libexpected-dev
  libbrotli-dev brotli libsodium-dev minisign librsvg2-bin
  # the page's typeface
  fonts-inter
  # correction service
  libboost-dev libboost-system-dev libhunspell-dev hunspell-da hunspell-en-us zlib1g-dev
  # the service's data command (server/tools/make_service_data.sh) and its evaluation's peers
  hunspell-tools gettext lttoolbox apertium-dan-nor aspell aspell-da aspell-en
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # GNOME's keyboard-shortcut schemas, which the custom-shortcut test writes against
  gnome-settings-daemon-common
  xvfb xauth xdotool xclip x11-utils x11-apps openbox dbus dbus-x11 zenity trayer sway grim
  libssl-dev imagemagick openssl python3 nodejs chromium wrk nginx-light
  # packaging checks
  lintian desktop-file-utils appstream debootstrap
)
per_release=$(release_packages) || exit 1
read -ra per_release <<<"$per_release"
debian_packages+=("${per_release[@]}")

# apt-get as root: directly, else through sudo; a system without sudo gets told what to do.
as_root() {
  if [ "$(id -u)" -eq 0 ]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    cat >&2 <<MSG
Installing the missing Debian packages needs root, and this system has no sudo. Either install
them as root and run this script again:

    su -c 'apt-get install --no-install-recommends ${missing[*]}'

or install sudo as root (su -c 'apt-get install sudo && adduser $(id -un) sudo'), log in again,
and run this script again.
MSG
    exit 1
  fi
}

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Debian's own nodejs comes without npm; a Node.js that brings npm along needs nothing more.
command -v npm >/dev/null 2>&1 || missing+=(npm)
if ((${#missing[@]})); then
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The page's toolchain is pinned by page/package-lock.json; the script also checks the Node.js.
scripts/page_packages.sh
