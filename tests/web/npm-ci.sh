#!/usr/bin/env bash
# Installs the web tests' npm packages from the committed lock file into a folder of the build
# (default build/web/npm), once per change of the lock: npm ci, no install scripts, no browser
# download (the tests drive Debian's chromium).
#   tests/web/npm-ci.sh [FOLDER]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
dest=${1:-$here/../../build/web/npm}
mkdir -p "$dest"
if [ -f "$dest/.installed" ] && cmp -s "$here/package-lock.json" "$dest/.installed"; then exit 0; fi
cp "$here/package.json" "$here/package-lock.json" "$dest/"
(cd "$dest" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error)
cp "$here/package-lock.json" "$dest/.installed"
