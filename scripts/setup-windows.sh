#!/usr/bin/env bash
# Installs what the Windows build and its tests under Wine need on a Debian 12
# machine: the 32-bit mingw-w64 cross compiler (posix threads), Wine with its
# 32-bit part, and a zh_CN.UTF-8 locale so that Chinese file names reach Wine
# intact. Safe to run again: it only installs what is missing.
set -euo pipefail

sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi

packages=(
  g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev
  cmake ninja-build googletest
  wine wine32:i386 locales
  xvfb xauth x11-utils imagemagick fonts-wqy-zenhei fonts-arphic-gbsn00lp
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Wine hands file names to the host in the locale's encoding.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  $sudo localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
fi
