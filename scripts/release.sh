#!/usr/bin/env bash
# Builds a release: the Debian package and the signed update package with its manifest. The
# package's program has the self-update turned off (the package manager updates it), so it comes
# from a build of its own. The minisign key pair is passed in and never stored in the repository.
#
#   scripts/release.sh --public-key tavro.pub --secret-key tavro.key \
#       [--website https://tavro.example] [--backend https://api.tavro.example] [--out release]
#
# Writes to the output folder: tavro_<version>_amd64.deb, tavro-<version>-linux-x86_64 (the
# update package: the program itself) and latest.json, to be published under
# <website>/updates/. minisign asks for the secret key's password unless it has none.
set -euo pipefail
cd "$(dirname "$0")/.."

public_key="" secret_key="" website="https://tavro.example" backend="" out="release"
while (($#)); do
  case "$1" in
    --public-key) public_key=$2 ;;
    --secret-key) secret_key=$2 ;;
    --website) website=$2 ;;
    --backend) backend=$2 ;;
    --out) out=$2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift 2
done
[ -f "$public_key" ] && [ -f "$secret_key" ] || {
  echo "usage: $0 --public-key FILE --secret-key FILE [--website URL] [--backend URL] [--out DIR]" >&2
  exit 2
}

scripts/setup.sh
build=build/release
settings=(-DTAVRO_UPDATE_PUBKEY="$(base64 -w0 "$public_key")" -DTAVRO_WEBSITE_URL="$website")
[ -n "$backend" ] && settings+=(-DTAVRO_BACKEND_URL="$backend")
# The release preset, once as the program that updates itself and once for the Debian package.
for variant in "$build:ON" "$build-deb:OFF"; do
  cmake --preset release -B "${variant%:*}" -DTAVRO_SELF_UPDATE="${variant#*:}" "${settings[@]}"
  cmake --build "${variant%:*}"
done

version=$(sed -n 's/^project(tavro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
platform="linux-$(uname -m)"
out=$(mkdir -p "$out" && cd "$out" && pwd)
(cd "$build-deb" && cpack -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
package="$out/tavro-$version-$platform"
install -m 755 "$build/src/app/tavro" "$package"
strip "$package"
scripts/make_update_manifest.sh --version "$version" --package "$package" \
  --url "$website/updates/$(basename "$package")" --secret-key "$secret_key" \
  --platform "$platform" --output "$out/latest.json"
ls -l "$out"
