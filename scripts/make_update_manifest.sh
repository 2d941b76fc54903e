#!/usr/bin/env bash
# Signs a release's program with minisign and writes the update manifest that offers it.
#
#   scripts/make_update_manifest.sh --version 0.1.18 --package build/src/app/tavro \
#       --url https://tavro.example/updates/tavro-0.1.18-linux-x86_64 \
#       --secret-key ~/.minisign/tavro.key [--platform linux-x86_64] [--notes TEXT] \
#       [--date 2026-12-01T10:00:00Z] [--output latest.json]
#
# The signature's trusted comment names the version and the platform; the updater refuses a
# package whose signed comment does not name the version and platform that the manifest offers.
# minisign asks for the secret key's password unless the key has none.
set -euo pipefail

platform="linux-$(uname -m)"
notes=""
date="$(date -u +%Y-%m-%dT%H:%M:%SZ)"
output="latest.json"
version="" package="" url="" secret_key=""
while (($#)); do
  case "$1" in
    --version) version="$2" ;;
    --package) package="$2" ;;
    --url) url="$2" ;;
    --secret-key) secret_key="$2" ;;
    --platform) platform="$2" ;;
    --notes) notes="$2" ;;
    --date) date="$2" ;;
    --output) output="$2" ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
  shift 2
done
for required in version package url secret_key; do
  if [ -z "${!required}" ]; then
    echo "missing --${required//_/-}" >&2
    exit 2
  fi
done

signature="$(mktemp)"
trap 'rm -f "$signature"' EXIT
minisign -S -s "$secret_key" -m "$package" -x "$signature" \
  -t "timestamp:$(date +%s) version:$version platform:$platform"

python3 - "$version" "$notes" "$date" "$platform" "$url" "$(base64 -w0 "$signature")" \
  >"$output" <<'PY'
import json, sys
version, notes, date, platform, url, signature = sys.argv[1:7]
json.dump({"version": version, "notes": notes, "pub_date": date,
           "platforms": {platform: {"url": url, "signature": signature}}}, sys.stdout, indent=2)
print()
PY
echo "wrote $output for $platform $version"
