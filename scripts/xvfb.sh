# shellcheck shell=bash
# Sourced by ./check and ./run: an Xvfb of our own on a free display, stopped by its process id,
# with the Wine servers that the run started, so nothing else on the machine is touched.
start_xvfb() {
  # Every process of the run inherits this mark, the Wine servers too: stop_xvfb knows its own by it.
  QUWEI_RUN_MARK=${QUWEI_RUN_MARK:-$$.$(date +%s%N)}
  export QUWEI_RUN_MARK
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

# The value of NAME in the environment of process PID (empty if it has none, or is gone).
process_env() {  # PID NAME
  tr '\0' '\n' 2>/dev/null <"/proc/$1/environ" | sed -n "s/^$2=//p" | head -n 1
}

stop_xvfb() {
  # The run's Wine servers: those that a program of this run started (one per prefix, locale and
  # DPI, that it used), each with its programs. A server that another run started stays.
  local pid prefix
  if [ -n "${QUWEI_RUN_MARK:-}" ]; then
    for pid in $(pgrep -u "$(id -u)" "^wineserver"); do
      [ "$(process_env "$pid" QUWEI_RUN_MARK)" = "$QUWEI_RUN_MARK" ] || continue
      prefix=$(process_env "$pid" WINEPREFIX)
      [ -n "$prefix" ] && WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null
    done
  fi
  [ -n "${QUWEI_XVFB_PID:-}" ] && kill "$QUWEI_XVFB_PID" 2>/dev/null
  return 0
}
