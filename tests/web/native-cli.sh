#!/usr/bin/env bash
# Builds the native quwei-cli from this same tree, for the web tests to compare the page with:
# its own small native build (the query, the conversion and quwei-cli, nothing else) in FOLDER,
# so that it is never a program left from another tree or an older build.
#   tests/web/native-cli.sh SOURCE_FOLDER FOLDER     (the program: FOLDER/src/cli/quwei-cli)
set -euo pipefail
source=$1 dest=$2
# The web build's environment names its own compilers; this build is native.
unset CC CXX CMAKE_TOOLCHAIN_FILE
if [ ! -f "$dest/CMakeCache.txt" ]; then
  cmake -S "$source" -B "$dest" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUWEI_QT=OFF \
    -DBUILD_TESTING=OFF -DQUWEI_BENCH=OFF >/dev/null
fi
cmake --build "$dest" --target quwei-cli -j "${QUWEI_JOBS:-2}" >/dev/null
test -x "$dest/src/cli/quwei-cli"
