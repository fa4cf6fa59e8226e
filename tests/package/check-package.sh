#!/usr/bin/env bash
# Builds the Debian package of a configured build folder and runs Debian's checkers on it:
# lintian (no error, no warning), desktop-file-validate on the menu entry and appstreamcli on the
# metainfo, each on the files as the package holds them. Lists what the package installs.
#   tests/package/check-package.sh [BUILD_DIR]     (default build/linux)
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.."
build=${1:-build/linux}
cmake --build "$build" --target package -j 8 >/dev/null || { echo "package: build failed" >&2; exit 1; }
deb=$(ls -t "$build"/quwei_*_amd64.deb | head -1)
echo "package: $deb"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print "  " $6}'

failed=0
echo "== lintian"
lintian --fail-on error,warning -I --pedantic "$deb" 2>&1 | grep -v '^running with root privileges' \
  || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || { echo "lintian: FAILED"; failed=1; }
echo "== desktop-file-validate"
for f in "$tree"/usr/share/applications/*.desktop; do
  desktop-file-validate "$f" && echo "${f#"$tree"}: valid" || failed=1
done
echo "== appstreamcli validate --no-net"
for f in "$tree"/usr/share/metainfo/*.xml; do
  appstreamcli validate --no-net "$f" || failed=1
done
exit $failed
