#!/usr/bin/env bash
# A screenshot of the Qt program under X (Xvfb with openbox) as a user drives it: a text pasted
# into the input box, Ctrl+Enter pressed, the long result wrapped in the results box:
# docs/screenshots/qt-results-wrapped.png.
#   tools/qt/take-screenshots.sh [BUILD_DIR [OUT_DIR [TEXT]]]   (default build/linux, built
#   beforehand, docs/screenshots, and a Chinese text of about 100 characters)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$repo/build/linux}
out=${2:-$repo/docs/screenshots}
text=${3:-区位码是国家标准汉字编码中以区号和位号表示汉字的方法，每个汉字对应唯一的四位数字。输入汉字后按下查询，结果框中每个汉字后面都有它的区位码，换行只在两个结果之间。}
mkdir -p "$out"
xvfb='' wm='' prog='' clip=''
home=$(mktemp -d)
cleanup() {
  for pid in $prog $clip $wm $xvfb; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT
if [ -z "${DISPLAY:-}" ]; then
  source "$repo/scripts/xvfb.sh"
  start_xvfb
  xvfb=$QUWEI_XVFB_PID
fi
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
HOME=$home QT_QPA_PLATFORM=xcb "$build/src/app/quwei" >/dev/null 2>&1 &
prog=$!
window=$(timeout 20 xdotool search --sync --all --onlyvisible --pid "$prog" --name '^MorvaneVer1\.0$' | head -n 1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.3
# The focus starts in the input box; the text goes in with Ctrl+V (xdotool would type Chinese
# characters through a remapped key, and lose some).
printf '%s' "$text" | xclip -selection clipboard -quiet >/dev/null 2>&1 &
clip=$!
sleep 0.3
xdotool key ctrl+v
sleep 0.3
xdotool key ctrl+Return
sleep 0.8
# The window with the frame the window manager put round it, as it stands on the screen.
geometry=$(xwininfo -id "$window")
read -r fl fr ft fb < <(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
left=$(($(awk '/Absolute upper-left X/ {print $4}' <<<"$geometry") - fl))
top=$(($(awk '/Absolute upper-left Y/ {print $4}' <<<"$geometry") - ft))
width=$(($(awk '/Width:/ {print $2}' <<<"$geometry") + fl + fr))
height=$(($(awk '/Height:/ {print $2}' <<<"$geometry") + ft + fb))
import -window root -crop "${width}x${height}+${left}+${top}" +repage "$out/qt-results-wrapped.png"
echo "$out/qt-results-wrapped.png"
