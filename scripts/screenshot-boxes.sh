#!/usr/bin/env bash
# Pictures of the window's two boxes that only a real database brings up,
# under a virtual X display at 96 dpi: the General sort order question (a
# corpus file whose index holds 漢, whose Chinese PRC key is not known) and
# the repair box (a corpus file with one data page zeroed). The start button
# is pressed with a synthetic click (XTest), the box's picture taken once it
# is mapped. Usage: scripts/screenshot-boxes.sh [program] [folder]
# The program defaults to build/shell/access-compact, the folder to docs/.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
program="${1:-$here/build/shell/access-compact}"
folder="${2:-$here/docs}"
corpus="${AC_SHARED_DIR:-$here/../shared}/corpus"
[ -x "$program" ] || { echo "no program at $program; build it first (scripts/run.sh)" >&2; exit 1; }
mkdir -p "$folder"
scratch="$(mktemp -d)"
mkdir -p "$scratch/site/data"

. "$here/scripts/xvfb-display.sh"
start_xvfb 800x600
app=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

# Presses the start button: the window's client origin plus the button's
# centre in the form (at 96 dpi the form keeps its designed geometry).
press_start() {
  python3 - "$display" "$1" "$2" <<'PY'
import ctypes, sys
x11, xtst = ctypes.CDLL("libX11.so.6"), ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
d = ctypes.c_void_p(x11.XOpenDisplay(sys.argv[1].encode()))
x, y = int(sys.argv[2]) + 189 + 37, int(sys.argv[3]) + 108 + 12
xtst.XTestFakeMotionEvent(d, -1, x, y, 0)
for down in (1, 0):
    xtst.XTestFakeButtonEvent(d, 1, down, 0)
x11.XFlush(d)
x11.XCloseDisplay(d)
PY
}

# shoot DATABASE BOX_CAPTION OUTPUT
shoot() {
  DISPLAY="$display" QT_QPA_PLATFORM=xcb "$program" "$1" &
  app=$!
  local info=""
  for _ in $(seq 100); do
    info="$(DISPLAY="$display" xwininfo -name '压缩数据库文件' 2>/dev/null || true)"
    [ -n "$info" ] && break
    sleep 0.1
  done
  sleep 1
  press_start "$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")" \
              "$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")"
  for _ in $(seq 300); do
    DISPLAY="$display" xwininfo -name "$2" >/dev/null 2>&1 && break
    sleep 0.1
  done
  sleep 1
  DISPLAY="$display" import -window root -crop 560x450+0+0 +repage "$3"
  kill "$app" 2>/dev/null || true
  wait "$app" 2>/dev/null || true
  app=""
  echo "saved $3"
}

data="$scratch/site/data"
cp "$corpus/jackcess/V2003/testUnicodeCompV2003.mdb" "$data/unicode.mdb"
cp "$corpus/cn/1eez+clothingSale/data__shopdata.asp" "$data/shopdata.asp"
chmod u+w "$data"/*
dd if=/dev/zero of="$data/shopdata.asp" bs=4096 seek=106 count=1 conv=notrunc status=none
shoot "$data/unicode.mdb" "Access数据库压缩工具" "$folder/question-general-sort.png"
shoot "$data/shopdata.asp" "数据库已修复" "$folder/repair-box.png"
