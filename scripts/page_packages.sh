#!/usr/bin/env bash
# Installs the page's npm packages exactly as page/package-lock.json pins them, unless they already
# are. npm ci always empties node_modules first, so it runs only when the lock file differs from
# the one of the last complete install, whose hash is kept inside node_modules.
set -euo pipefail
cd "$(dirname "$0")/../page"
stamp=node_modules/.tavro-package-lock.sha256
wanted=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
  npm ci --no-audit --no-fund --loglevel=error
  echo "$wanted" >"$stamp"
fi
