#!/bin/bash
# Compaction with repair measured on damage made from every corpus file that
# compacts (tests/malformed/repair_measure.cpp): figures per kind of damage,
# then the independent readers (mdbdiff OUTPUT OUTPUT: mdb-reader, mdbtools,
# Jackcess) on a sample of the repaired outputs.
#   scripts/repair-measure.sh [BUILD_DIR]   (default build-test, built already)
# MEASURE_JOBS (default 2) processes share the files; READER_SAMPLE (default
# 40) outputs go to the readers.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-test}"
shared="${AC_SHARED_DIR:-$here/../shared}"
jobs="${MEASURE_JOBS:-2}"
sample="${READER_SAMPLE:-40}"
export MDB_READER_DIR="${MDB_READER_DIR:-$here/.deps/oracle-js/node_modules/mdb-reader}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/keep"
mapfile -t files < <(awk -F'\t' '!/^#/ && $2 == "compact" { print "'"$shared"'/corpus/" $1 }' "$shared/corpus/expect.tsv")
pids=()
for ((i = 0; i < jobs; i++)); do
  "$build/tests/malformed/repair-measure" --shard "$i/$jobs" --keep "$work/keep" "${files[@]}" \
    > "$work/shard$i.txt" 2> "$work/shard$i.err" &
  pids+=($!)
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
echo "${#files[@]} corpus files; figures per kind of damage:"
cat "$work"/shard*.txt | awk -F'|' '
  $1 == "RESULT" { k = $2; if (!(k in v)) order[n++] = k; for (i = 3; i <= NF; i++) s[k, i] += $i; v[k] = 1 }
  END {
    printf "%-26s %8s %8s %8s %9s %9s %7s %8s %7s %9s %7s %6s %5s\n", "kind", "variants", "repaired", "refused",
           "recover.", "recovered", "%", "foreign", "unlist.", "silent", "checked", "crash", "hang"
    for (j = 0; j < n; j++) {
      k = order[j]
      pct = s[k, 6] > 0 ? 100 * s[k, 7] / s[k, 6] : 100
      printf "%-26s %8d %8d %8d %9d %9d %6.1f%% %8d %7d %9d %4d/%-4d %4d %5d\n", k, s[k, 3], s[k, 4], s[k, 5], s[k, 6],
             s[k, 7], pct, s[k, 8], s[k, 9], s[k, 10], s[k, 11], s[k, 12], s[k, 14], s[k, 15]
    }
  }'
grep -h -v "^refused" "$work"/shard*.err | sort | uniq -c | sort -rn | head -20 || true
outputs=("$work"/keep/*.mdb)
total=${#outputs[@]}
step=$(( total > sample ? total / sample : 1 ))
passed=0 tried=0
for ((i = 0; i < total && tried < sample; i += step)); do
  tried=$((tried + 1))
  if "$shared/tools/mdbdiff" "${outputs[$i]}" "${outputs[$i]}" > "$work/diff.txt" 2>&1; then
    passed=$((passed + 1))
  else
    echo "readers refuse ${outputs[$i]##*/}:"; grep FAIL "$work/diff.txt" | head -3
  fi
done
echo "independent readers (mdb-reader, mdbtools, Jackcess) accept $passed of $tried repaired outputs sampled from $total"
exit $status
