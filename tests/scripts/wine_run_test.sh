#!/usr/bin/env bash
# scripts/wine-run and a 64-bit prefix made before wine32 was installed: it keeps a sound prefix
# and makes such a one again, after which a 32-bit program runs. The prefix is this test's own.
# Usage: wine_run_test.sh WINE-RUN PROGRAM-32.exe WORK-FOLDER
set -uo pipefail
wine_run=$1 program=$2 work=$3
export QUWEI_WINEPREFIX=$work/prefix WINEPREFIX=$work/prefix WINEDEBUG=-all
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
query() { printf '啊阿\n' | "$wine_run" "$program" 2>"$work/err"; }
expected='啊(1601) 阿(1602) '

rm -rf "$work" && mkdir -p "$work"
[ "$(query)" = "$expected" ] || fail "a new prefix: $(cat "$work/err")"
touch "$QUWEI_WINEPREFIX/kept"
[ "$(query)" = "$expected" ] && [ -f "$QUWEI_WINEPREFIX/kept" ] || fail "a sound prefix was not kept"

# What wineboot leaves without wine32: the 32-bit system folder exists and is empty.
find "$QUWEI_WINEPREFIX/drive_c/windows/syswow64" -mindepth 1 -delete
if printf '啊\n' | /usr/lib/wine/wine64 "$program" >/dev/null 2>"$work/err" ||
  ! grep -q 'could not load kernel32.dll' "$work/err"; then
  fail "the broken prefix did not break: $(cat "$work/err")"
fi
/usr/lib/wine/wineserver -w
[ "$(query)" = "$expected" ] || fail "the broken prefix was not mended: $(cat "$work/err")"
grep -q 'making it again' "$work/err" || fail "no word of the remake"
[ ! -f "$QUWEI_WINEPREFIX/kept" ] || fail "the broken prefix was kept"

/usr/lib/wine/wineserver -k 2>/dev/null
/usr/lib/wine/wineserver -w 2>/dev/null
rm -rf "$work"
[ "$failures" -eq 0 ] && echo "wine_run_test: passed"
exit $((failures > 0))
