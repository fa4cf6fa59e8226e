#!/bin/sh
# The accessibility tree of the built program, read through AT-SPI on a session bus of this run's
# own (dbus-run-session), on which the accessibility bus and its registry start and end. The
# display may be shared with other runs: the bus starts without it, so that it publishes no
# address on the display's root window, and the reader takes the address from the session bus,
# never from the root window, where another run's may be. Skipped (77) without a display.
if [ -z "${DISPLAY:-}" ]; then
  echo "atspi-test: no display, skipped"
  exit 77
fi
runtime=$(mktemp -d "${TMPDIR:-/tmp}/quwei-atspi.XXXXXX")
trap 'rm -rf "$runtime"' EXIT
QUWEI_DISPLAY=$DISPLAY XDG_RUNTIME_DIR=$runtime timeout -k 5 90 \
  env -u DISPLAY -u AT_SPI_BUS_ADDRESS dbus-run-session -- \
  /usr/bin/python3 "$(dirname "$0")/atspi_tree.py" "$@"
