#!/usr/bin/env bash
# Builds the Debian package of a configured build folder and runs Debian's checkers on it:
# lintian (no error, no warning), desktop-file-validate on the menu entry and appstreamcli on the
# metainfo, each on the files as the package holds them. Lists what the package installs.
#   tests/package/check-package.sh [BUILD_DIR]     (default build/linux)
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit 1
build=${1:-build/linux}
cmake --build "$build" --target package -j 8 >/dev/null || { echo "package: build failed" >&2; exit 1; }
# shellcheck disable=SC2012  # the newest of the build's own packages, whose names are plain
deb=$(ls -t "$build"/quwei_*_amd64.deb | head -1)
echo "package: $deb"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print "  " $6}'

# The program has no home page. AppStream 1.0 (Debian 13) warns of a metainfo without one, so
# there the warning is taken as the information it is, and lintian's report of appstreamcli's
# verdict is left to the appstreamcli step below, which keeps every other warning; 0.16 (Debian
# 12) knows no such tag.
appstream_overrides=() lintian_suppressed=()
if dpkg --compare-versions "$(appstreamcli --version | awk '{print $NF}')" ge 1.0; then
  appstream_overrides=(--override=url-homepage-missing=info)
  lintian_suppressed=(--suppress-tags appstream-metadata-validation-failed)
fi

failed=0
echo "== lintian"
lintian --fail-on error,warning -I --pedantic "${lintian_suppressed[@]}" "$deb" 2>&1 \
  | grep -v '^running with root privileges' || true
lintian --fail-on error,warning "${lintian_suppressed[@]}" "$deb" >/dev/null 2>&1 \
  || { echo "lintian: FAILED"; failed=1; }
echo "== desktop-file-validate"
for f in "$tree"/usr/share/applications/*.desktop; do
  desktop-file-validate "$f" && echo "${f#"$tree"}: valid" || failed=1
done
echo "== appstreamcli validate --no-net"
for f in "$tree"/usr/share/metainfo/*.xml; do
  appstreamcli validate --no-net "${appstream_overrides[@]}" "$f" || failed=1
done
exit $failed
