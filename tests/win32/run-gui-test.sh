#!/usr/bin/env bash
# Runs one Win32 GUI test program under Wine (scripts/wine-run: the project's prefix for
# QUWEI_WINE_LOCALE and QUWEI_WINE_DPI, the virtual desktop). Before it starts: a drive letter, Q:, mapped to an empty folder of
# its own for the tests of a program in the root folder of a drive (QUWEI_TEST_DRIVE); as root, a
# small disk (QUWEI_TEST_SMALL_DISK); and once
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
small_disk='' read_only=''
keys='' holder=''
cleanup() {
  if [ -n "$focuser" ]; then kill "$focuser" 2>/dev/null || true; fi
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; fi
  if [ -n "$keys" ]; then rm -rf "$keys"; fi
  if [ -n "$small_disk" ]; then umount -l "$small_disk" 2>/dev/null || true; rmdir "$small_disk" 2>/dev/null || true; fi
  if [ -n "$read_only" ]; then umount -l "$read_only" 2>/dev/null || true; rm -rf "$read_only"; fi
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
# As root: a small disk of its own (a 4 MiB tmpfs) for the tests of a full disk
# (QUWEI_TEST_SMALL_DISK); and a folder that even root cannot write, a read-only mount holding
# the program under test and a history (QUWEI_TEST_READ_ONLY_FOLDER).
if [ "$(id -u)" = 0 ]; then
  small_disk=$(mktemp -d "${TMPDIR:-/tmp}/quwei-small-disk.XXXXXX")
  if mount -t tmpfs -o size=4m quwei-test "$small_disk" 2>/dev/null; then
    export QUWEI_TEST_SMALL_DISK=$small_disk
  else
    rmdir "$small_disk"
    small_disk=
  fi
  if [ -n "${QUWEI_EXE:-}" ] && [ -f "$QUWEI_EXE" ]; then
    read_only=$(mktemp -d "${TMPDIR:-/tmp}/quwei-read-only.XXXXXX")
    cp "$QUWEI_EXE" "$read_only/quwei.exe"
    printf '\357\273\277%s\r\n\r\n' 'old block' >"$read_only/allbak.txt"
    if mount --bind "$read_only" "$read_only" 2>/dev/null &&
      mount -o remount,bind,ro "$read_only" 2>/dev/null; then
      export QUWEI_TEST_READ_ONLY_FOLDER=$read_only
    else
      umount -l "$read_only" 2>/dev/null || true
      rm -rf "$read_only"
      read_only=
    fi
  fi
fi

# Keys held down in X, for a test of a key held through a change of focus
# (QUWEI_TEST_X_KEYS): the test writes "KEYSYM MILLISECONDS" into request there and waits for
# done. Keys sent with SendInput are unknown to the X server, and Wine 10 lets go of them when the X
# focus moves (it takes the keyboard's state from X then); a key held in X stays down, and X
# repeats it as a keyboard does.
keys=$(mktemp -d "${TMPDIR:-/tmp}/quwei-x-keys.XXXXXX")
export QUWEI_TEST_X_KEYS=$keys
(
  while [ -d "$keys" ]; do
    if [ -f "$keys/request" ]; then
      read -r keysym ms <"$keys/request" || true
      rm -f "$keys/request"
      case $keysym in
        [A-Za-z]*) xdotool keydown "$keysym" sleep "$(awk -v m="${ms:-0}" 'BEGIN { print m / 1000 }')" keyup "$keysym" ;;
      esac
      : >"$keys/done"
    fi
    sleep 0.05
  done
) >/dev/null 2>&1 &
holder=$!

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
