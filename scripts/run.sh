#!/usr/bin/env bash
# Sets up the machine, builds the program and starts its window.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh" --no-tests
build="$here/build"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAC_BUILD_TESTS=OFF
cmake --build "$build" -j"$(nproc)" --target access-compact
exec "$build/shell/access-compact"
