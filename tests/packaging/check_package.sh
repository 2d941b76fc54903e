#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks it: lintian without errors or
# warnings, a valid desktop entry and AppStream metadata, and the files a user needs.
#   check_package.sh <build dir> <source dir>
set -euo pipefail
build=$1
source=$2

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$build" && cpack -B "$out" >/dev/null)
deb=$(ls "$out"/tavro_*_amd64.deb)

lintian --fail-on error,warning "$deb" 2>&1 | grep -v 'root privileges' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1
desktop-file-validate "$source/packaging/dk.tavro.helper.desktop"
appstreamcli validate --no-net "$source/packaging/dk.tavro.helper.metainfo.xml" >/dev/null

# One id everywhere: portals name the program from <app id>.desktop, AppStream launches it by
# that file, and the entry's icon carries the same name.
app_id=$(sed -n 's/^TAVRO_APP_ID:STRING=//p' "$build/CMakeCache.txt")
meta=$source/packaging/$app_id.metainfo.xml
[[ -f $source/packaging/$app_id.desktop && -f $meta ]] ||
  { echo "no desktop entry or AppStream data named for the app id $app_id" >&2; exit 1; }
grep -qx "Icon=$app_id" "$source/packaging/$app_id.desktop" ||
  { echo "the desktop entry's icon is not named $app_id" >&2; exit 1; }
for tag in "<id>$app_id</id>" "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
           "<icon type=\"stock\">$app_id</icon>"; do
  grep -qF "$tag" "$meta" || { echo "the AppStream data lacks $tag" >&2; exit 1; }
done

contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/tavro ./usr/bin/tavro-correction-service \
            ./usr/share/applications/dk.tavro.helper.desktop \
            ./usr/share/metainfo/dk.tavro.helper.metainfo.xml \
            ./usr/lib/systemd/user/tavro-correction-service.service \
            ./usr/lib/systemd/user/tavro-correction-service.socket \
            ./usr/share/icons/hicolor/256x256/apps/dk.tavro.helper.png \
            ./usr/share/icons/hicolor/scalable/apps/dk.tavro.helper.svg \
            ./usr/share/tavro/correction-data/da.words.gz ./usr/share/tavro/correction-data/en.freq.gz \
            ./usr/share/tavro/correction-data/en.terms.gz \
            ./usr/share/tavro/correction-data/hunspell/da_DK.dic \
            ./usr/share/tavro/correction-data/hunspell/en_US.aff; do
  grep -qF " $file" <<<"$contents" || { echo "missing from the package: $file" >&2; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libgtk-3-0 libwebkit2gtk-4.1-0 libwayland-client0 libxkbcommon0 fonts-inter; do
  grep -q "$dep" <<<"$depends" || { echo "Depends lacks $dep: $depends" >&2; exit 1; }
done
echo "package ok: $(basename "$deb")"
