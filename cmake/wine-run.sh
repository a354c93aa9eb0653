#!/usr/bin/env bash
# ctest's emulator for the Windows build: runs one Windows program under Wine
# in the build's own scratch prefix (WINEPREFIX, set on every test; never the
# user's ~/.wine), with Wine's debug output, .NET and HTML engines off, a
# Chinese UTF-8 locale so that Chinese file names reach the host file system,
# and a time limit.
set -euo pipefail
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-run.sh: WINEPREFIX is not set (refusing to use ~/.wine)" >&2
  exit 2
fi
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=zh_CN.UTF-8
# Every program of a test run shares the run's virtual display: Wine keeps
# one desktop per prefix, made by whichever program comes first, so a program
# started without a display would leave the windows of the next ones nowhere.
if [ -n "${AC_WINE_TEST_DISPLAY:-}" ]; then
  export DISPLAY="$AC_WINE_TEST_DISPLAY"
elif [ "${AC_WINE_WANTS_DISPLAY:-}" = 1 ]; then
  echo "wine-run.sh: the window tests need the display scripts/test-windows.sh starts (AC_WINE_TEST_DISPLAY)" >&2
  exit 2
else
  unset DISPLAY
fi
exec timeout --kill-after=10 "${AC_WINE_TIMEOUT:-240}" wine "$@"
