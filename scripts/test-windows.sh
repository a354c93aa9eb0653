#!/usr/bin/env bash
# Sets up the machine for the Windows build, cross-builds the 32-bit Windows
# programs and their tests in build-windows/ and runs the tests under Wine:
# in a scratch Wine prefix inside the build folder (never ~/.wine), with a
# virtual display for the window tests.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# The Linux set-up brings the readers mdbdiff compares through (mdbtools,
# node with mdb-reader); the Windows one the cross compiler and Wine.
"$here/scripts/setup.sh"
"$here/scripts/setup-windows.sh"

build="$here/build-windows"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/cmake/mingw-w64-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)"

export WINEPREFIX="$build/wineprefix"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=zh_CN.UTF-8
"$here/scripts/wine-prefix.sh" "$WINEPREFIX"
# A registration left by an interrupted run would hide the tests that need
# the engine's class unregistered.
wine regsvr32 /u /s "$build/AccessCompact/jetengine.dll" >/dev/null 2>&1 || true

# The window tests draw on a virtual screen of their own.
display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
stop() {
  WINEPREFIX="$build/wineprefix" wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
}
trap stop EXIT
export AC_WINE_TEST_DISPLAY="$display"

cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
