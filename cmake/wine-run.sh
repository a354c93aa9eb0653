#!/usr/bin/env bash
# ctest's emulator for the Windows build: runs one Windows program under Wine
# in the build's own scratch prefix (WINEPREFIX, set on every test; never the
# user's ~/.wine), with Wine's debug output, .NET and HTML engines off, a
# Chinese UTF-8 locale so that Chinese file names reach the host file system,
# and a time limit. Programs get no display unless the test asks for one
# (AC_WINE_WANTS_DISPLAY=1), and then the virtual one of the test run.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run.sh: WINEPREFIX is not set (refusing to use ~/.wine)" >&2
  exit 2
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=zh_CN.UTF-8
if [ "${AC_WINE_WANTS_DISPLAY:-}" = 1 ]; then
  export DISPLAY="${AC_WINE_TEST_DISPLAY:?the window tests need the display scripts/test-windows.sh starts}"
else
  unset DISPLAY
fi
exec timeout --kill-after=10 "${AC_WINE_TIMEOUT:-240}" wine "$@"
