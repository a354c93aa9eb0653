#!/usr/bin/env bash
# Makes the scratch Wine prefix the Windows tests run in (argument: its
# folder), once: Wine's first start, a font substitution so that the
# window's 宋体 (SimSun) is drawn with an installed GB2312 Song font whose
# metrics are SimSun's (AR PL SungtiL GB: half-width Latin letters, lines one
# em high, so the dialog gets SimSun's 6 x 12 pixel units at 9 pt and its
# designed size), the message boxes' fonts with
# another CJK font, and window
# frames drawn by Wine itself, since the tests' virtual display has no
# window manager.
set -euo pipefail
prefix="$1"
if [ -f "$prefix/.ac-ready" ]; then exit 0; fi
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
wineboot -i >/dev/null 2>&1
key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes'
for face in "SimSun" "宋体" "NSimSun"; do
  wine reg add "$key" /v "$face" /t REG_SZ /d "AR PL SungtiL GB" /f >/dev/null 2>&1
done
for face in "MS Shell Dlg" "MS Shell Dlg 2" "Tahoma"; do
  wine reg add "$key" /v "$face" /t REG_SZ /d "WenQuanYi Zen Hei" /f >/dev/null 2>&1
done
x11='HKEY_CURRENT_USER\Software\Wine\X11 Driver'
wine reg add "$x11" /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1
wine reg add "$x11" /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
wineserver -w
touch "$prefix/.ac-ready"
