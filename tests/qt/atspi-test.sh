#!/bin/sh
# The accessibility tree of the built program, read through AT-SPI on a session bus of this run's
# own (dbus-run-session), on which the accessibility bus and its registry start and end. The bus
# starts without the display, which may be shared with other runs: so it publishes no address on
# the display's root window. (Where another bus has published one, the program and the reader
# both take that one, as Qt and libatspi do; AT_SPI_BUS_ADDRESS would be taken first by the
# reader, but the program, with Qt 6.4, never registers on a bus given that way.)
# Skipped (77) without a display.
if [ -z "${DISPLAY:-}" ]; then
  echo "atspi-test: no display, skipped"
  exit 77
fi
runtime=$(mktemp -d "${TMPDIR:-/tmp}/quwei-atspi.XXXXXX")
trap 'rm -rf "$runtime"' EXIT
QUWEI_DISPLAY=$DISPLAY XDG_RUNTIME_DIR=$runtime timeout -k 5 90 \
  env -u DISPLAY -u AT_SPI_BUS_ADDRESS dbus-run-session -- \
  /usr/bin/python3 "$(dirname "$0")/atspi_tree.py" "$@"
