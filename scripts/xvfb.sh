# Sourced by ./check and ./run: an Xvfb of our own on a free display, stopped by its process id,
# with the run's Wine server, so nothing else on the machine is touched.
start_xvfb() {
  if [ -n "${QUWEI_KEEP_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ]; then return 0; fi
  local n
  for n in $(seq 90 140); do
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    # -noreset: without it the server resets when its last client goes, and a program that
    # connects in that moment is refused (a test that starts programs one after another sees it).
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset >/dev/null 2>&1 &
    QUWEI_XVFB_PID=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$n" ] && break
      sleep 0.1
    done
    if kill -0 "$QUWEI_XVFB_PID" 2>/dev/null; then
      export DISPLAY=":$n"
      return 0
    fi
  done
  echo "xvfb: could not start Xvfb" >&2
  return 1
}

stop_xvfb() {
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  WINEPREFIX=${QUWEI_WINEPREFIX:-$here/../build/wineprefix} /usr/lib/wine/wineserver -k 2>/dev/null || true
  [ -n "${QUWEI_XVFB_PID:-}" ] && kill "$QUWEI_XVFB_PID" 2>/dev/null
  return 0
}
