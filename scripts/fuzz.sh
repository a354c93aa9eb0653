#!/usr/bin/env bash
# Builds and runs the open-and-read fuzzer (libFuzzer, AddressSanitizer, UBSan).
# usage: fuzz.sh [SECONDS] [--fresh]   (default 600 s; CI passes a short time and --fresh)
# --fresh starts from the seeds alone instead of the working corpus grown by
# earlier runs (whose first pass alone can outlast a short run).
# AC_FUZZ_JOBS sets the number of parallel workers (default: 2, at most the CPUs).
# Prints the executions done and the findings; exits 1 when there is a finding.
# Everything lives in build-fuzz/: the seeds (rebuilt from the corpus on every
# run), the working corpus the fuzzer grows, and findings/ with the inputs
# that crashed, hung or ran out of memory (reproduce with
# build-fuzz/fuzz/open_read_fuzzer FILE).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-600}"
fresh="${2:-}"
shared="${AC_SHARED_DIR:-$here/../shared}"
build="$here/build-fuzz"

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DAC_SANITIZE=ON -DAC_BUILD_FUZZERS=ON -DAC_BUILD_TESTS=OFF -DAC_BUILD_GUI=OFF \
  -DAC_SHARED_DIR="$shared" >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target open_read_fuzzer

seeds="$build/fuzz-seeds"
work="$build/fuzz-corpus"
findings="$build/fuzz-findings"
rm -rf "$seeds"
[ "$fresh" = "--fresh" ] && rm -rf "$work"
mkdir -p "$work" "$findings"
"$here/scripts/fuzz-seeds.sh" "$shared" "$seeds"

log="$build/fuzz.log"
jobs="${AC_FUZZ_JOBS:-2}"
(( jobs > $(nproc) )) && jobs="$(nproc)"
cd "$build"  # libFuzzer's workers write fuzz-N.log into the current folder
set +e
ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
  "$build/fuzz/open_read_fuzzer" "$work" "$seeds" \
  -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -malloc_limit_mb=1024 -max_len=1048576 \
  -artifact_prefix="$findings/" -print_final_stats=1 -jobs="$jobs" -workers="$jobs" >"$log" 2>&1
status=$?
set -e
# With -jobs each worker writes fuzz-N.log, which the main log repeats when the job ends.
rm -f "$build"/fuzz-[0-9]*.log

runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | awk '{s += $2} END {print s + 0}')
found=$(find "$findings" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
echo "fuzz: $runs executions in ${seconds}s over $jobs workers; $found finding(s) in $findings; log $log"
if (( found > 0 )); then
  find "$findings" -type f -printf '  %f\n'
  grep -m5 -E 'ERROR: |runtime error|==ERROR' "$log" || true
  exit 1
fi
if (( status != 0 )) && ! grep -q 'Done [0-9]* runs' "$log"; then
  echo "fuzz: the fuzzer stopped abnormally (exit $status); see $log" >&2
  exit 1
fi
