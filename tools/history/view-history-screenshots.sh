#!/usr/bin/env bash
# Not part of ./check: looks at the history as a Linux user sees it. The real Qt program, in a
# folder of its own, queries "1620304050" and saves (保存), then 查看历史 hands allbak.txt to
# xdg-open, which starts the editor made the default for text/plain; its window is taken as a
# screenshot. Once for gedit and once for mousepad (both installed), each under zh_CN.UTF-8 and
# C.UTF-8, into OUT (default build/screenshots/history). Needs Xvfb, openbox, xdotool, ImageMagick.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
binary=${QUWEI_BINARY:-$repo/build/linux/src/app/quwei}
out=${1:-$repo/build/screenshots/history}
mkdir -p "$out"

source "$repo/scripts/xvfb.sh"
start_xvfb
wm=
cleanup() {
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi
  stop_xvfb
}
trap cleanup EXIT
openbox >/dev/null 2>&1 &
wm=$!

# The first visible window that `xdotool search` finds with these arguments, within 30 s.
FindWindow() {
  local found
  for _ in $(seq 300); do
    found=$(xdotool search --onlyvisible "$@" 2>/dev/null | head -n 1 || true)
    if [ -n "$found" ]; then
      echo "$found"
      return 0
    fi
    sleep 0.1
  done
  return 1
}

for editor in gedit mousepad; do
  case $editor in
    gedit) desktop=org.gnome.gedit.desktop ;;
    mousepad) desktop=org.xfce.mousepad.desktop ;;
  esac
  for locale in zh_CN.UTF-8 C.UTF-8; do
    work=$(mktemp -d "${TMPDIR:-/tmp}/quwei-view.XXXXXX")
    cp "$binary" "$work/quwei"
    mkdir -p "$work/config" "$work/home"
    printf '[Default Applications]\ntext/plain=%s\n' "$desktop" >"$work/config/mimeapps.list"
    # One session bus for the program and the editor it starts; both end with it.
    env -u XDG_CURRENT_DESKTOP LANG="$locale" LC_ALL="$locale" HOME="$work/home" \
      XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=xcb \
      dbus-run-session -- "$work/quwei" >/dev/null 2>&1 &
    session=$!
    quweiPid=
    for _ in $(seq 100); do
      quweiPid=$(pgrep -P "$session" -x quwei || true)
      [ -n "$quweiPid" ] && break
      sleep 0.1
    done
    window=$(FindWindow --pid "$quweiPid")
    # 啊阿 x中文 by their keysyms: four pieces with Chinese in them, the letter a space.
    xdotool windowfocus --sync "$window" key U554A U963F x U4E2D U6587 Tab space
    xdotool windowfocus --sync "$window" key Tab Tab space
    for _ in $(seq 50); do [ -s "$work/allbak.txt" ] && break; sleep 0.1; done
    xdotool windowfocus --sync "$window" key Tab space  # 查看历史
    if viewer=$(FindWindow --name allbak); then
      sleep 2  # the text drawn
      xdotool windowactivate --sync "$viewer" 2>/dev/null || true
      import -window root "$out/$editor-$locale.png"
      echo "$out/$editor-$locale.png: $(xdotool getwindowname "$viewer")"
      editorPid=$(xdotool getwindowpid "$viewer" 2>/dev/null || true)
      if [ -n "$editorPid" ]; then kill "$editorPid" 2>/dev/null || true; fi
    else
      echo "$editor under $locale: no window came up" >&2
    fi
    od -c "$work/allbak.txt" | head -n 3
    if [ -n "$quweiPid" ]; then kill "$quweiPid" 2>/dev/null || true; fi
    sleep 1
    kill "$session" 2>/dev/null || true
    wait "$session" 2>/dev/null || true
    rm -rf "$work"
  done
done
