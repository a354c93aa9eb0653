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

# The window tests draw on a virtual screen of their own; Xvfb picks a free
# display number and writes it once it accepts clients.
number_file="$build/xvfb-display"
rm -f "$number_file"
Xvfb -displayfd 1 -screen 0 1024x768x24 -dpi 96 -nolisten tcp >"$number_file" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$number_file" ] && break; sleep 0.1; done
[ -s "$number_file" ] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$(head -n 1 "$number_file")"
stop() {
  WINEPREFIX="$build/wineprefix" wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
}
trap stop EXIT
export AC_WINE_TEST_DISPLAY="$display"
# A registration left by an interrupted run would hide the tests that need
# the engine's class unregistered. Wine is then stopped, so that the tests'
# programs start it afresh on the virtual display.
DISPLAY="$display" wine regsvr32 /u /s "$build/AccessCompact/jetengine.dll" >/dev/null 2>&1 || true
wineserver -k >/dev/null 2>&1 || true

cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
