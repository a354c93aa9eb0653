#!/bin/bash
# Compaction with repair measured on damage made from every corpus file that
# compacts and from a few generated databases (tests/malformed/repair_measure.cpp):
# figures per kind of damage, the corpus and the generated files apart, the
# program's repairs in time and memory against its plain compactions, then
# the independent readers (mdbdiff OUTPUT OUTPUT: mdb-reader, mdbtools,
# Jackcess) on the repaired outputs and the outputs of sources the check
# calls damaged, with their refusals by reason.
#   scripts/repair-measure.sh [BUILD_DIR]   (default build-test, built already)
# MEASURE_JOBS (default 2) processes share the files and then the readers'
# runs; MEASURE_READERS_PER_KIND (default 0: all) gives the readers that many
# outputs of each kind, spread evenly over them; MEASURE_PROGRAM names the
# mdb-compact whose time and memory are measured (default the build's: a
# sanitizer build's figures are the sanitizer's). MEASURE_KEEP=1 keeps the
# outputs (MEASURE_TABLES_FROM=DIR prints the tables of such a run again).
# Exit 1 when a measurement fails its goals (crash, hang, output failing the
# check, file not measured; resurrected rows and silent losses for the kinds
# held to them) or a reader refuses an output.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-test}"
shared="${AC_SHARED_DIR:-$here/../shared}"
jobs="${MEASURE_JOBS:-2}"
measure="$build/tests/malformed/repair-measure"
program="${MEASURE_PROGRAM:-$build/tools/mdb-compact/mdb-compact}"
per_kind="${MEASURE_READERS_PER_KIND:-0}"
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
    "$measure" --shard "$i/$jobs" --keep "$work/keep-$set" --mdb-compact "$program" "$@" \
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

# readers SET: mdbdiff on the outputs of the set (all, or
# MEASURE_READERS_PER_KIND of each kind spread evenly), MEASURE_JOBS at a
# time; one verdict per output (accepted, or the FAIL lines), a reader that
# hangs for 10 minutes refuses.
readers() {
  local set="$1"
  find "$work/keep-$set" -name '*.mdb' | sort |
    awk -v n="$per_kind" '
      { k = $0; sub(/.*\//, "", k); sub(/__.*/, "", k); files[k, count[k]++] = $0 }
      END { for (k in count) { c = count[k]; m = (n > 0 && n < c) ? n : c
                               for (i = 0; i < m; i++) print files[k, int(i * c / m)] } }' |
    tr '\n' '\0' |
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
    # RESULT fields: 3 variants 4 repaired 5 refused 6 damaged source 7 exit 0 on it 8 recoverable 9 kept
    # 10 resurrected 11 altered 12 altered, untouched 13 altered, silent 14 unlisted 15 silent 16 checked
    # 17 outputs 18 crashes 19 hangs 20 repairs run 21 repair s 22 plain s 23 repair peak KB 24 plain peak KB
    # 25 worst time ratio 26 worst memory ratio 27 over memory 28 over time 29 aside (23-26: the largest, else sums)
    $1 == "RESULT" { k = $2; if (!(k in seen)) order[n++] = k; seen[k] = 1
                     for (i = 3; i <= NF; i++) if (i >= 23 && i <= 26) { if ($i > s[k, i]) s[k, i] = $i } else s[k, i] += $i }
    $1 == "READERS" { r[$2, $3]++ }
    END {
      printf "%-28s %5s %5s %5s %5s %5s %8s %8s %6s %5s %5s %5s %5s %6s %6s %6s %9s %9s %5s %4s\n", "kind", "var.", "rep.",
             "ref.", "dmg", "ex0", "recover.", "kept", "%", "resur", "alt.", "alt.u", "alt.s", "aside", "unlis", "silent",
             "checked", "readers", "crash", "hang"
      for (j = 0; j < n; j++) {
        k = order[j]; slug = k; gsub(/[^A-Za-z0-9]/, "-", slug)
        pct = s[k, 8] > 0 ? 100 * s[k, 9] / s[k, 8] : 100
        acc = r[slug, "accepted"] + 0; tot = acc + r[slug, "refused"]
        printf "%-28s %5d %5d %5d %5d %5d %8d %8d %5.1f%% %5d %5d %5d %5d %6d %6d %6d %4d/%-4d %4d/%-4d %5d %4d\n", k,
               s[k, 3], s[k, 4], s[k, 5], s[k, 6], s[k, 7], s[k, 8], s[k, 9], pct, s[k, 10], s[k, 11], s[k, 12],
               s[k, 13], s[k, 29], s[k, 14], s[k, 15], s[k, 16], s[k, 17], acc, tot, s[k, 18], s[k, 19]
      }
      printf "\n%-28s %6s %9s %9s %6s %7s %9s %9s %6s %6s %6s\n", "kind: the program'"'"'s repairs", "runs",
             "repair s", "plain s", "ratio", "worst", "peak MB", "plain MB", "worst", ">mem", ">time"
      for (j = 0; j < n; j++) {
        k = order[j]; if (s[k, 20] == 0) continue
        ratio = s[k, 22] > 0 ? s[k, 21] / s[k, 22] : 0
        printf "%-28s %6d %9.2f %9.2f %5.2fx %6.2fx %9.1f %9.1f %5.2fx %6d %6d\n", k, s[k, 20], s[k, 21], s[k, 22],
               ratio, s[k, 25], s[k, 23] / 1024, s[k, 24] / 1024, s[k, 26], s[k, 27], s[k, 28]
      }
    }'
  local refused
  refused=$( (grep -l '^refused' "$work/keep-$set"/*.verdict 2>/dev/null || true) | wc -l)
  local total
  total=$(find "$work/keep-$set" -name '*.verdict' | wc -l)
  echo "independent readers (mdb-reader, mdbtools, Jackcess) accept $((total - refused)) of $total outputs read" \
       "($([ "$per_kind" -gt 0 ] && echo "up to $per_kind a kind" || echo "every repaired output and every output of a damaged source"))"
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
