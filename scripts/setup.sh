#!/usr/bin/env bash
# Installs what the program, its build and (unless --no-tests) its tests need
# on a Debian 12 machine. Safe to run again: it only installs what is missing.
#   scripts/setup.sh             run-time, build and test packages (scripts/test.sh)
#   scripts/setup.sh --no-tests  run-time and build packages only (scripts/run.sh)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
with_tests=1
case "${1:-}" in
  "") ;;
  --no-tests) with_tests=0 ;;
  *) echo "usage: scripts/setup.sh [--no-tests]" >&2; exit 2 ;;
esac

# What the installed programs load (also the .deb's dependencies).
mapfile -t runtime_packages < <(grep -v '^\s*\(#\|$\)' "$here/packaging/runtime-packages.txt")
# What building them takes: compilers, CMake, Qt's development files (UiTools
# pulls in OpenGLWidgets, which needs the OpenGL development package).
build_packages=(
  cmake ninja-build g++ pkg-config dpkg-dev
  qt6-base-dev qt6-tools-dev qt6-tools-dev-tools libqt6opengl6-dev libgl-dev
  libxcb1-dev libx11-dev
)
# What only the tests and the fuzzing run take: the test frameworks, clang for
# libFuzzer, a virtual display, the independent readers (mdbtools, Jackcess on
# Java, mdb-reader on Node.js), the desktop-entry, manual-page and package
# checkers.
test_packages=(
  clang libclang-rt-14-dev libgtest-dev googletest libbenchmark-dev
  xvfb xauth x11-utils imagemagick
  mdbtools python3
  default-jdk-headless libcommons-lang3-java libcommons-logging-java
  desktop-file-utils groff-base lintian
)

packages=("${runtime_packages[@]}" "${build_packages[@]}")
if ((with_tests)); then
  packages+=("${test_packages[@]}")
  # Node.js and npm come with the machine image; install Debian's only where absent.
  command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

((with_tests)) || exit 0
# The independent reader used by the comparison tests (an npm package).
oracle="$here/.deps/oracle-js"
if [ ! -f "$oracle/node_modules/mdb-reader/package.json" ]; then
  mkdir -p "$oracle"
  (cd "$oracle" && npm install --no-audit --no-fund --silent mdb-reader@3 >/dev/null)
fi
