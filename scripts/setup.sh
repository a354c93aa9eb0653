#!/usr/bin/env bash
# Installs what the build, the program and the tests need on a Debian 12 machine.
# Safe to run again: it only installs what is missing.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  cmake ninja-build g++ clang pkg-config
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools libqt6uitools6 libqt6opengl6-dev libgl-dev
  libgtest-dev googletest libbenchmark-dev libclang-rt-14-dev
  fonts-wqy-zenhei xvfb xauth x11-utils imagemagick libxcb1-dev libx11-dev
  mdbtools python3
  default-jdk-headless libcommons-lang3-java libcommons-logging-java
)
# Node.js and npm come with the machine image; install Debian's only where absent.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The independent reader used by the comparison tests (an npm package).
oracle="$here/.deps/oracle-js"
if [ ! -f "$oracle/node_modules/mdb-reader/package.json" ]; then
  mkdir -p "$oracle"
  (cd "$oracle" && npm install --no-audit --no-fund --silent mdb-reader@3 >/dev/null)
fi
