#!/usr/bin/env bash
# Installs the page's npm packages exactly as page/package-lock.json pins them, unless they already
# are. npm ci always empties node_modules first, so it runs only when the lock file differs from
# the one of the last complete install, whose hash is kept inside node_modules.
set -euo pipefail
cd "$(dirname "$0")/../page"

# The page's tools run on Node 18.19 and newer, Debian 12's own included (package.json, "engines"),
# and the lock file pins only packages that do. An older node fails inside Vite with an error
# that names no version, so say what is wrong first.
command -v node >/dev/null 2>&1 ||
  { echo "Node.js is not installed; scripts/setup.sh installs Debian's (nodejs, npm)." >&2; exit 1; }
node_version=$(node -p process.versions.node)
IFS=. read -r node_major node_minor _ <<<"$node_version"
if ((node_major < 18 || (node_major == 18 && node_minor < 19))); then
  cat >&2 <<MSG
The page's tools (Vite, Vitest) need Node.js 18.19 or newer, and $(command -v node) is $node_version.
Debian 12 and 13 ship one that fits (apt-get install nodejs npm): put it first on PATH, or
upgrade the Node.js that was installed from elsewhere.
MSG
  exit 1
fi

stamp=node_modules/.tavro-package-lock.sha256
wanted=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ "$(cat "$stamp" 2>/dev/null)" != "$wanted" ]; then
  npm ci --no-audit --no-fund --loglevel=error
  echo "$wanted" >"$stamp"
fi
