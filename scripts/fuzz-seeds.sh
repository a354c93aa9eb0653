#!/usr/bin/env bash
# Builds the seed folder of the open-and-read fuzzer from the real-file corpus.
# usage: fuzz-seeds.sh SHARED_DIR SEED_DIR [MAX_KB]
# Copies every corpus database of at most MAX_KB (default 400) KB: small
# enough for quick mutations, still covering Jet 3, Jet 4, refused and damaged
# files. Files are named by content hash, as libFuzzer names its own.
set -euo pipefail
shared="${1:?usage: fuzz-seeds.sh SHARED_DIR SEED_DIR [MAX_KB]}"
seeds="${2:?usage: fuzz-seeds.sh SHARED_DIR SEED_DIR [MAX_KB]}"
max_kb="${3:-400}"
corpus="$shared/corpus"
[ -f "$corpus/expect.tsv" ] || { echo "fuzz-seeds: no corpus at $corpus" >&2; exit 1; }
mkdir -p "$seeds"
count=0
while IFS=$'\t' read -r file _; do
  case "$file" in '#'*|'') continue ;; esac
  path="$corpus/$file"
  [ -f "$path" ] || { echo "fuzz-seeds: listed but missing: $file" >&2; exit 1; }
  size_kb=$(( $(stat -c %s "$path") / 1024 ))
  (( size_kb <= max_kb )) || continue
  cp "$path" "$seeds/$(sha1sum "$path" | cut -c1-40)"
  count=$((count + 1))
done < "$corpus/expect.tsv"
# The inputs the fuzzers once found stay seeds, so a fault they showed is
# met again first.
for found in "$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"/fuzz/regressions/crash-*; do
  [ -f "$found" ] || continue
  cp "$found" "$seeds/$(basename "$found")"
  count=$((count + 1))
done
echo "fuzz-seeds: $count seed files (<= $max_kb KB) in $seeds"
