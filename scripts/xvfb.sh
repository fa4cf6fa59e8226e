# Sourced by ./check and ./run: an Xvfb of our own on a free display, stopped by its process id,
# with the run's Wine server, so nothing else on the machine is touched.
start_xvfb() {
  if [ -n "${QUWEI_KEEP_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then return 0; fi
  # Xvfb picks the free display itself and writes its number (-displayfd): two runs starting at
  # the same moment can never take the same one. -noreset: without it the server resets when its
  # last client goes, and a program that connects in that moment is refused (a test that starts
  # programs one after another sees it).
  local fifo n
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  QUWEI_XVFB_PID=$!
  n=$(timeout 10 head -n 1 "$fifo")
  rm -f "$fifo"
  if [ -n "$n" ] && kill -0 "$QUWEI_XVFB_PID" 2>/dev/null; then
    export DISPLAY=":$n"
    return 0
  fi
  echo "xvfb: could not start Xvfb" >&2
  return 1
}

stop_xvfb() {
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  local prefix
  # The run's Wine servers: one per prefix (locale, DPI) that it used.
  for prefix in ${QUWEI_WINEPREFIX:-} "$here"/../build/wineprefix-*/; do
    [ -d "$prefix" ] && WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
  done
  [ -n "${QUWEI_XVFB_PID:-}" ] && kill "$QUWEI_XVFB_PID" 2>/dev/null
  return 0
}
