#!/usr/bin/env bash
# Installs every Debian and npm package that building, running and testing Tavro needs.
# Safe to run again: it installs only the Debian packages that are missing, and reinstalls the
# page's npm packages only when page/package-lock.json has changed.
set -euo pipefail
cd "$(dirname "$0")/.."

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
  libgtest-dev libgmock-dev googletest libbenchmark-dev libclang-rt-14-dev
  # GNOME's keyboard-shortcut schemas, which the custom-shortcut test writes against
  gnome-settings-daemon-common
  xvfb xauth xdotool xclip x11-utils x11-apps openbox dbus dbus-x11 zenity trayer sway grim
  libssl-dev imagemagick openssl python3 nodejs chromium wrk nginx-light
  # packaging checks
  lintian desktop-file-utils appstream debootstrap
)

missing=()
for p in "${debian_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Debian's own nodejs comes without npm; a Node.js that brings npm along needs nothing more.
if ! command -v npm >/dev/null 2>&1; then
  ${sudo_cmd:-$([ "$(id -u)" -eq 0 ] || echo sudo)} apt-get install -y -qq --no-install-recommends npm
fi

# The page's toolchain is pinned by page/package-lock.json.
scripts/page_packages.sh
