#!/usr/bin/env bash
# Runs one Win32 GUI test program under Wine (scripts/wine-run: the project's prefix for
# QUWEI_WINE_LOCALE and QUWEI_WINE_DPI, the virtual desktop). Before it starts: a drive letter, Q:, mapped to an empty folder of
# its own for the tests of a program in the root folder of a drive (QUWEI_TEST_DRIVE); and once
# Wine's desktop window is there, the X focus on it, so that key strokes reach the windows.
# Without a display the program runs alone and skips its tests.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
wine_run=$repo/scripts/wine-run
if [ -z "${DISPLAY:-}" ]; then exec "$wine_run" "$@"; fi

prefix=$("$wine_run" --prefix)
"$wine_run" cmd.exe /c exit >/dev/null 2>&1 || true  # makes the prefix if there is none yet
drive=$(mktemp -d "${TMPDIR:-/tmp}/quwei-drive.XXXXXX")
link=$prefix/dosdevices/q:
focuser=
cleanup() {
  if [ -n "$focuser" ]; then kill "$focuser" 2>/dev/null || true; fi
  if [ -L "$link" ] && [ "$(readlink "$link")" = "$drive" ]; then rm -f "$link"; fi
  rm -rf "$drive"
}
trap cleanup EXIT
# A link left by a run that was killed: take the letter back.
if [ -L "$link" ]; then
  case $(readlink "$link") in
    */quwei-drive.*) rm -rf "$(readlink "$link")"; rm -f "$link" ;;
  esac
fi
if [ ! -e "$link" ] && ln -s "$drive" "$link"; then export QUWEI_TEST_DRIVE=Q; fi

(
  for _ in $(seq 200); do
    id=$(xdotool search --name 'Default - Wine desktop' 2>/dev/null | head -n 1 || true)
    if [ -n "$id" ]; then
      xdotool windowfocus "$id" 2>/dev/null || true
      break
    fi
    sleep 0.1
  done
) >/dev/null 2>&1 &
focuser=$!
"$wine_run" "$@"
