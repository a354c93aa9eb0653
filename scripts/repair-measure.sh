#!/bin/bash
# Compaction with repair measured on damage made from every corpus file that
# compacts and from a few generated databases (tests/malformed/repair_measure.cpp):
# figures per kind of damage, the corpus and the generated files apart, then
# the independent readers (mdbdiff OUTPUT OUTPUT: mdb-reader, mdbtools,
# Jackcess) on every repaired output, with their refusals by reason.
#   scripts/repair-measure.sh [BUILD_DIR]   (default build-test, built already)
# MEASURE_JOBS (default 2) processes share the files and then the readers'
# runs; MEASURE_KEEP=1 keeps the outputs (MEASURE_TABLES_FROM=DIR prints
# the tables of such a run again). Exit 1 when a measurement fails its
# goals (crash, hang, resurrected row, silent loss, output failing the check,
# file not measured) or a reader refuses an output.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-test}"
shared="${AC_SHARED_DIR:-$here/../shared}"
jobs="${MEASURE_JOBS:-2}"
measure="$build/tests/malformed/repair-measure"
export MDB_READER_DIR="${MDB_READER_DIR:-$here/.deps/oracle-js/node_modules/mdb-reader}"
work="$(mktemp -d)"
# MEASURE_KEEP=1 keeps the outputs and the readers' reports (path printed).
# (The trap names this run's own folder, whatever $work is later.)
if [ -n "${MEASURE_KEEP:-}" ]; then echo "outputs kept in $work"; else trap "rm -rf '$work'" EXIT; fi
status=0

# Generated databases: MB SEED DELETED-SHARE. Tables over hundreds of pages
# (usage maps of the reference kind), memo and OLE values over page chains,
# indexes of several levels, deleted rows left on their pages.
generated_sets=("3 1 0.2" "8 2 0.3" "2 3 0")

# measure SET FILE...: the shards over the files, their RESULT lines in
# $work/SET.results, their outputs in $work/keep-SET.
measure() {
  local set="$1"; shift
  mkdir -p "$work/keep-$set"
  local pids=() i
  for ((i = 0; i < jobs; i++)); do
    "$measure" --shard "$i/$jobs" --keep "$work/keep-$set" "$@" \
      > "$work/$set.shard$i.txt" 2> "$work/$set.shard$i.err" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || status=1; done
  cat "$work/$set".shard*.txt | grep '^RESULT|' > "$work/$set.results" || true
  if grep -h -v "^refused" "$work/$set".shard*.err | grep -q .; then
    echo "$set: messages of the measurement:"
    grep -h -v "^refused" "$work/$set".shard*.err | sed 's/[0-9]\+/N/g' | sort | uniq -c | sort -rn | head -20
  fi
}

# readers SET: mdbdiff on every output of the set, MEASURE_JOBS at a time;
# one verdict per output (accepted, or the FAIL lines), a reader that
# hangs for 10 minutes refuses.
readers() {
  local set="$1"
  find "$work/keep-$set" -name '*.mdb' -print0 |
    xargs -0 -r -P "$jobs" -n 1 bash -c '
      out="$2"
      if timeout 600 "$1" "$out" "$out" > "$out.diff" 2>&1; then echo accepted > "$out.verdict"
      else { echo refused; grep "^FAIL" "$out.diff" || tail -3 "$out.diff"; } > "$out.verdict"; fi' _ "$shared/tools/mdbdiff"
}

# table SET TITLE: the figures per kind with the readers' verdicts.
table() {
  local set="$1" title="$2"
  echo
  echo "$title"
  for v in "$work/keep-$set"/*.verdict; do
    [ -e "$v" ] || continue
    kind="${v##*/}"; kind="${kind%%__*}"
    echo "READERS|$kind|$(head -1 "$v")"
  done > "$work/$set.readers"
  cat "$work/$set.results" "$work/$set.readers" | awk -F'|' '
    $1 == "RESULT" { k = $2; if (!(k in seen)) order[n++] = k; seen[k] = 1; for (i = 3; i <= NF; i++) s[k, i] += $i }
    $1 == "READERS" { r[$2, $3]++ }
    END {
      printf "%-24s %6s %8s %8s %9s %6s %6s %7s %6s %7s %6s %9s %9s %7s %5s %4s\n", "kind", "var.", "repaired", "recover.",
             "recovered", "%", "resur.", "altered", "alt.ut", "unlist.", "silent", "checked", "readers", "refused", "crash", "hang"
      for (j = 0; j < n; j++) {
        k = order[j]; slug = k; gsub(/[^A-Za-z0-9]/, "-", slug)
        pct = s[k, 6] > 0 ? 100 * s[k, 7] / s[k, 6] : 100
        acc = r[slug, "accepted"] + 0; tot = acc + r[slug, "refused"]
        printf "%-24s %6d %8d %8d %9d %5.1f%% %6d %7d %6d %7d %6d %4d/%-4d %4d/%-4d %7d %5d %4d\n", k, s[k, 3], s[k, 4], s[k, 6],
               s[k, 7], pct, s[k, 8], s[k, 9], s[k, 10], s[k, 11], s[k, 12], s[k, 13], s[k, 14], acc, tot, s[k, 5],
               s[k, 16], s[k, 17]
      }
    }'
  local refused
  refused=$( (grep -l '^refused' "$work/keep-$set"/*.verdict 2>/dev/null || true) | wc -l)
  local total
  total=$(find "$work/keep-$set" -name '*.verdict' | wc -l)
  echo "independent readers (mdb-reader, mdbtools, Jackcess) accept $((total - refused)) of $total repaired outputs"
  if [ "$refused" -gt 0 ]; then
    status=1
    echo "refusals by reason (table names and numbers left out):"
    { grep -h -v '^refused' $(grep -l '^refused' "$work/keep-$set"/*.verdict) || true; } |
      sed -E "s/'[^']*'/'…'/g; s/[0-9]+/N/g; s/  +/  /g" | cut -c1-160 | sort | uniq -c | sort -rn | head -30 || true
    echo "refused outputs:"
    grep -l '^refused' "$work/keep-$set"/*.verdict | sed 's|.*/||; s|\.verdict$||' | head -40 || true
  fi
}

# MEASURE_TABLES_FROM=DIR prints the tables of a run kept with MEASURE_KEEP.
if [ -n "${MEASURE_TABLES_FROM:-}" ]; then
  rmdir "$work"
  work="$MEASURE_TABLES_FROM"
  table corpus "corpus files; figures per kind of damage:"
  table generated "generated databases; figures per kind of damage:"
  exit $status
fi
mapfile -t files < <(awk -F'\t' '!/^#/ && $2 == "compact" { print "'"$shared"'/corpus/" $1 }' "$shared/corpus/expect.tsv")
measure corpus "${files[@]}"
mkdir "$work/generated"
gen_files=()
for set in "${generated_sets[@]}"; do
  read -r mb seed share <<<"$set"
  out="$work/generated/generated-${mb}mb-seed$seed-deleted$share.mdb"
  "$measure" --generate "$mb" "$seed" "$share" "$out" | head -1
  gen_files+=("$out")
done
measure generated "${gen_files[@]}"
readers corpus
readers generated
table corpus "${#files[@]} corpus files; figures per kind of damage:"
table generated "${#gen_files[@]} generated databases (MB seed deleted-share: ${generated_sets[*]}); figures per kind of damage:"
exit $status
