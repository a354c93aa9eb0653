#!/usr/bin/env bash
# Sets up the machine, builds the test configuration (sanitizers on) and runs
# every test: the Linux suite, then the 32-bit Windows build's tests under
# Wine (scripts/test-windows.sh; AC_SKIP_WINDOWS=1 leaves those out).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$here/scripts/setup.sh"
export MDB_READER_DIR="$here/.deps/oracle-js/node_modules/mdb-reader"
export QT_QPA_PLATFORM=offscreen
build="$here/build-test"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAC_SANITIZE=ON
cmake --build "$build" -j"$(nproc)"
# A short fuzzing run of the open-and-read target (clang, ASan + UBSan),
# before ctest so that ctest's summary is the last thing printed.
"$here/scripts/fuzz.sh" "${AC_FUZZ_SECONDS:-60}" --fresh
(cd "$build" && ctest --output-on-failure -j"$(nproc)" "$@")
[ "${AC_SKIP_WINDOWS:-}" = 1 ] || "$here/scripts/test-windows.sh"
