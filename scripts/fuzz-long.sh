#!/usr/bin/env bash
# A long fuzzing run, on demand, of every fuzz target: the open-and-read
# fuzzer and the whole-compaction fuzzer (libFuzzer, AddressSanitizer, UBSan).
# usage: fuzz-long.sh [SECONDS_PER_TARGET] [TARGET...]
#   default 3600 seconds each; targets default to open_read_fuzzer compact_fuzzer
# AC_FUZZ_JOBS sets the parallel workers per target (default: the CPUs).
# Prints, per target, the executions done and the findings; exits 1 when
# any target has a finding. Everything lives in build-fuzz-long/: seeds from
# the corpus, a working corpus per target that later runs continue from, and
# findings-<target>/ (reproduce with build-fuzz-long/fuzz/<target> FILE).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-3600}"
shift || true
targets=("$@")
(( ${#targets[@]} > 0 )) || targets=(open_read_fuzzer compact_fuzzer)
shared="${AC_SHARED_DIR:-$here/../shared}"
build="$here/build-fuzz-long"
jobs="${AC_FUZZ_JOBS:-$(nproc)}"

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DAC_SANITIZE=ON -DAC_BUILD_FUZZERS=ON -DAC_BUILD_TESTS=OFF -DAC_BUILD_GUI=OFF \
  -DAC_SHARED_DIR="$shared" >"$build/configure.log" 2>&1 || { cat "$build/configure.log"; exit 1; }
cmake --build "$build" --target "${targets[@]}"

seeds="$build/fuzz-seeds"
rm -rf "$seeds"
"$here/scripts/fuzz-seeds.sh" "$shared" "$seeds"

failed=0
for target in "${targets[@]}"; do
  work="$build/corpus-$target"
  findings="$build/findings-$target"
  log="$build/$target.log"
  mkdir -p "$work" "$findings"
  : >"$log"
  (
    cd "$build"  # libFuzzer's workers write fuzz-N.log into the current folder
    ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      "$build/fuzz/$target" "$work" "$seeds" \
      -max_total_time="$seconds" -timeout=60 -rss_limit_mb=2560 -malloc_limit_mb=1024 -max_len=1048576 \
      -artifact_prefix="$findings/" -print_final_stats=1 -jobs="$jobs" -workers="$jobs" >>"$log" 2>&1 || true
    for f in fuzz-*.log; do [ -f "$f" ] && { cat "$f" >>"$log"; rm -f "$f"; }; done
  )
  runs=$(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$log" | awk '{s += $2} END {print s + 0}')
  found=$(find "$findings" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  echo "$target: $runs executions in ${seconds}s over $jobs workers; $found finding(s) in $findings; log $log"
  if (( found > 0 )); then
    failed=1
    find "$findings" -type f -printf '  %f\n'
    grep -m5 -E 'ERROR: |runtime error|==ERROR|compact_fuzzer: ' "$log" || true
  fi
done
exit "$failed"
