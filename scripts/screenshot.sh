#!/usr/bin/env bash
# Starts the window under a virtual X display at 96 dpi and saves a picture
# of the screen. Usage: scripts/screenshot.sh [program] [output.png]
# The program defaults to build/shell/access-compact (built by scripts/run.sh).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${1:-$here/build/shell/access-compact}"
output="${2:-$here/build/screenshot.png}"
[ -x "$program" ] || { echo "no program at $program; build it first (scripts/run.sh)" >&2; exit 1; }
mkdir -p "$(dirname "$output")"

. "$here/scripts/xvfb-display.sh"
start_xvfb 640x400
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT

DISPLAY="$display" QT_QPA_PLATFORM=xcb "$program" &
app=$!
# Wait until the window is mapped, then a little for the first paint.
for _ in $(seq 100); do
  DISPLAY="$display" xwininfo -root -tree 2>/dev/null | grep -q '压缩数据库文件' && break
  sleep 0.1
done
sleep 1
DISPLAY="$display" import -window root "$output"
echo "saved $output"
