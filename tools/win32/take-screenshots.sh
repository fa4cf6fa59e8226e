#!/usr/bin/env bash
# Screenshots of quwei.exe under Wine's virtual desktop, in an Xvfb of its own unless DISPLAY is
# set: docs/screenshots/win32-main.png (a query result), win32-about.png (the About window),
# win32-about-end.png (its text scrolled to the end with the End key), win32-results-wrapped.png (a
# long text queried with Ctrl+Enter, its result wrapped) and win32-results-20000.png (a page of
# 20,000 characters queried).
#   tools/win32/take-screenshots.sh [BUILD_DIR [OUT_DIR]]   (default build/windows, built beforehand,
#   and docs/screenshots). QUWEI_WINE_LOCALE and QUWEI_WINE_DPI choose the system (scripts/wine-run).
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$repo/build/windows}
out=${2:-$repo/docs/screenshots}
mkdir -p "$out"
if [ -z "${DISPLAY:-}" ]; then
  source "$repo/scripts/xvfb.sh"
  start_xvfb
  trap stop_xvfb EXIT
fi
coproc DRIVER { "$repo/scripts/wine-run" "$build/tools/win32/win32_screenshot_driver.exe" \
  "$build/src/app/quwei.exe" 2>/dev/null; }
driver=$DRIVER_PID
while read -r what left top width height <&"${DRIVER[0]}"; do
  sleep 0.5  # the last repaint after the click
  import -window root -crop "${width}x${height}+${left}+${top}" +repage "$out/win32-$what.png"
  echo "$out/win32-$what.png"
  echo >&"${DRIVER[1]}"
done
wait "$driver"
