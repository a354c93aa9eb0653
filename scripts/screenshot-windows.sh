#!/usr/bin/env bash
# Starts the Windows program under Wine on a virtual X display at 96 dpi and
# saves a picture of its window. Usage: scripts/screenshot-windows.sh [output.png]
# Needs the build of scripts/test-windows.sh (build-windows/) and its prefix.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-windows"
program="$build/AccessCompact/access-compact.exe"
output="${1:-$build/screenshot-windows.png}"
[ -f "$program" ] || { echo "no program at $program; build it first (scripts/test-windows.sh)" >&2; exit 1; }
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=zh_CN.UTF-8
"$here/scripts/wine-prefix.sh" "$WINEPREFIX"
mkdir -p "$(dirname "$output")"

. "$here/scripts/xvfb-display.sh"
start_xvfb 640x400
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

DISPLAY="$display" wine "$program" &
for _ in $(seq 200); do
  DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '压缩数据库文件' && break
  sleep 0.1
done
sleep 2
DISPLAY="$display" import -window root "$output"
/usr/bin/convert "$output" -trim +repage "$output"
echo "saved $output"
