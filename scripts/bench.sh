#!/usr/bin/env bash
# Compaction benchmark: for generated databases (default 10 MB, 100 MB and
# 1 GB; or the sizes in MB given as arguments) and the five largest corpus
# files, times side by side
#   copy     cp of the file (the floor of any rewrite of it), and cp + fsync
#   read     every row with its long values, by our reader (read_bench's row time)
#   compact  mdb-compact on a copy: the whole in-place procedure
# each run once to warm the cache and then 3 times (median); prints MB/s, the
# ratio compaction / copy, the peak resident memory of each child process and
# the compacted size. Then the window's start time (access-compact under Xvfb).
# Generated files are cached in build-bench/bench-cache (delete it to
# regenerate after a change to the writer). Every measured command runs on
# two CPUs (BENCH_CPUS, default "0,1"; empty for all), the machine the
# targets are set for.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-bench"
shared="${AC_SHARED_DIR:-/work/shared}"
repeat=3
sizes=("$@")
((${#sizes[@]})) || sizes=(10 100 1024)
for s in "${sizes[@]}"; do
  [[ "$s" =~ ^[0-9]+$ && "$s" -gt 0 && "$s" -le 2048 ]] || { echo "usage: scripts/bench.sh [MB...] (1-2048)" >&2; exit 2; }
done

echo "building (Release, no sanitizers) in $build ..."
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAC_BUILD_BENCH=ON -DAC_SANITIZE=OFF >/dev/null
all_targets="$(ninja -C "$build" -t targets all 2>/dev/null)"
has_target() { grep -Eq "(^|/)$1: " <<<"$all_targets"; }
targets=(jet-generate read_bench bench-run)
for t in mdb-compact startup-bench access-compact; do has_target "$t" && targets+=("$t"); done
cmake --build "$build" --target "${targets[@]}" >/dev/null
bin() { find "$build" -type f -name "$1" -perm -u+x | head -1; }
generate="$(bin jet-generate)" read_bench="$(bin read_bench)" run_bin="$(bin bench-run)"
cpus="${BENCH_CPUS-0,1}"
if [ -n "$cpus" ] && command -v taskset >/dev/null; then
  run() { taskset -c "$cpus" "$run_bin" "$@"; }
  echo "measuring on CPUs $cpus (taskset)"
else
  run() { "$run_bin" "$@"; }
  echo "measuring on all $(nproc) CPUs"
fi
compact="$(bin mdb-compact)"

cache="$build/bench-cache"
work="$(mktemp -d "$build/bench-work.XXXXXX")"
xvfb_pid=""
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$cache" "$work/tmp"

# Sources: generated databases (cached, keyed by the generator's sources) and
# the five largest corpus files that Jet compacts.
generator_key="$(cat "$here"/bench/generate/*.cpp "$here"/bench/generate/*.h | sha1sum | cut -c1-10)"
sources=() unavailable=()
for s in "${sizes[@]}"; do
  file="$cache/generated-$generator_key-${s}MB.mdb"
  if [ ! -f "$file" ]; then
    echo "generating $s MB database ..."
    rm -f "$file.part"
    if ! "$generate" --size "$s" --out "$file.part" --deleted-share 0.2 --seed 1 >/dev/null 2>"$work/generate.log"; then
      rm -f "$file.part"
      unavailable+=("generated ${s} MB: could not be generated: $(tail -1 "$work/generate.log")")
      continue
    fi
    mv "$file.part" "$file"
  fi
  sources+=("$file")
done
while IFS= read -r f; do sources+=("$shared/corpus/$f"); done < <(
  awk -F'\t' '!/^#/ && $2 == "compact" { print $6 "\t" $1 }' "$shared/corpus/expect.tsv" | sort -t$'\t' -k1,1nr | head -5 | cut -f2)

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
maximum() { sort -g | tail -1; }

# Runs "$@" (a step function) 1 + $repeat times; prints "median_seconds max_peak_kib".
timed() {
  local times=() peaks=() i result
  for ((i = 0; i <= repeat; ++i)); do
    result="$("$@")" || return 1
    ((i == 0)) && continue
    times+=("${result%% *}")
    peaks+=("${result##* }")
  done
  echo "$(printf '%s\n' "${times[@]}" | median) $(printf '%s\n' "${peaks[@]}" | maximum)"
}

copy_step() {
  rm -f "$work/copy.mdb"
  local r
  r="$(run -- cp "$1" "$work/copy.mdb")"
  set -- $r
  [ "$3" = 0 ] || return 1
  echo "$1 $2"
}

# The copy made durable as the compaction makes its output (fsync before the
# file counts as written): the floor for any rewrite that survives a crash.
copy_sync_step() {
  rm -f "$work/copy.mdb"
  local r
  r="$(run -- sh -c 'cp "$1" "$2" && sync "$2"' copy "$1" "$work/copy.mdb")"
  set -- $r
  [ "$3" = 0 ] || return 1
  echo "$1 $2"
}

# read_bench's own row time (it also walks every index afterwards, which is not counted).
read_step() {
  local r log="$work/read.log"
  : >"$log"
  r="$(run --log "$log" -- "$read_bench" "$1")"
  set -- $r
  [ "$3" = 0 ] || { sed 's/^/    /' "$log" >&2; return 1; }
  echo "$(awk '/row time:/ { print $3 }' "$log") $2"
}

# The database sits alone in its folder, so that anything the compaction
# leaves beside it (its sort spill file must have no name) shows.
compact_step() {
  local r log="$work/compact.log"
  rm -rf "$work/c" && mkdir "$work/c"
  cp "$1" "$work/c/compact.mdb"
  chmod u+w "$work/c/compact.mdb"  # corpus files are read-only, which the compaction refuses
  : >"$log"
  r="$(TMPDIR="$work/tmp" run --log "$log" -- "$compact" "$work/c/compact.mdb")"
  set -- $r
  [ "$3" = 0 ] || { sed 's/^/    /' "$log" >&2; return 1; }
  echo "$1 $2"
}

mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
rate() { awk -v b="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.0f", b / 1048576 / s; else printf "-" }'; }

echo
printf '%-44s %8s | %8s %7s %8s | %8s %7s %7s | %9s %7s %6s %7s %8s\n' \
  source MB "copy s" "MB/s" "+fsync s" "read s" "MB/s" "RSS MB" "compact s" "MB/s" "×copy" "RSS MB" "out MB"
summary=()
for src in "${sources[@]}"; do
  bytes="$(stat -c %s "$src")"
  name="${src#"$cache/"}"
  name="${name#"$shared/corpus/"}"
  ((${#name} <= 44)) || name="…${name: -43}"
  read -r copy_s copy_kib < <(timed copy_step "$src") || { echo "$name: copy failed" >&2; continue; }
  read -r sync_s sync_kib < <(timed copy_sync_step "$src") || { echo "$name: copy with fsync failed" >&2; continue; }
  read_cols="$(printf '%8s %7s %7s' failed - -)"
  if read -r read_s read_kib < <(timed read_step "$src"); then
    read_cols="$(printf '%8.3f %7s %7s' "$read_s" "$(rate "$bytes" "$read_s")" "$(mb $((read_kib * 1024)))")"
  fi
  if [ -z "$compact" ]; then
    compact_cols="compaction: not available yet"
  elif read -r compact_s compact_kib < <(timed compact_step "$src"); then
    out_bytes="$(stat -c %s "$work/c/compact.mdb")"
    ratio="$(awk -v c="$compact_s" -v p="$copy_s" 'BEGIN { printf "%.1f", c / p }')"
    compact_cols="$(printf '%9.3f %7s %6s %7s %8s' "$compact_s" "$(rate "$bytes" "$compact_s")" "$ratio" \
      "$(mb $((compact_kib * 1024)))" "$(mb "$out_bytes")")"
    summary+=("$name"$'\t'"$bytes"$'\t'"$compact_s"$'\t'"$copy_s"$'\t'"$compact_kib"$'\t'"$sync_s")
    left="$(ls -A "$work/tmp")"
    [ -z "$left" ] || { echo "  left behind in TMPDIR after compaction: $left" >&2; rm -rf "$work/tmp"/*; }
    beside="$(ls -A "$work/c")"
    [ "$beside" = compact.mdb ] || echo "  left beside the database after compaction: $beside" >&2
  else
    compact_cols="compaction: failed (see above)"
  fi
  printf '%-44s %8s | %8.3f %7s %8.3f | %s | %s\n' "$name" "$(mb "$bytes")" "$copy_s" "$(rate "$bytes" "$copy_s")" \
    "$sync_s" "$read_cols" "$compact_cols"
done
for line in "${unavailable[@]}"; do echo "$line"; done
echo "(copy and compaction: wall time of the whole process; read: time to read every row; RSS: peak resident"
echo " memory of the child; compaction includes its fsync of the new file, cp does not sync: +fsync is cp then"
echo " fsync of the copy)"

if ((${#summary[@]})); then
  echo
  echo "targets (compaction ≤ 2× copy, peak ≤ 64 MB + 10% of the file):"
  for line in "${summary[@]}"; do
    IFS=$'\t' read -r -a f <<<"$line"
    set -- "${f[@]}"
    awk -v n="$1" -v b="$2" -v c="$3" -v p="$4" -v k="$5" -v d="$6" 'BEGIN {
      limit = 64 + 0.1 * b / 1048576
      printf "  %-44s %s ratio %.1f (%.1f over cp+fsync), %s peak %.0f MB of %.0f MB allowed\n", n,
        (c <= 2 * p ? "meets" : "MISSES"), c / p, c / d, (k / 1024 <= limit ? "meets" : "MISSES"), k / 1024, limit }'
  done
  # Growth between consecutive generated sizes (at most 12× for 10× the size).
  previous=""
  for line in "${summary[@]}"; do
    IFS=$'\t' read -r -a f <<<"$line"
    [[ "${f[0]}" == generated-* ]] || continue
    if [ -n "$previous" ]; then
      IFS=$'\t' read -r -a p <<<"$previous"
      awk -v a="${p[0]}" -v b="${f[0]}" -v sa="${p[1]}" -v sb="${f[1]}" -v ta="${p[2]}" -v tb="${f[2]}" 'BEGIN {
        g = tb / ta; allowed = 1.2 * sb / sa
        printf "  growth %s -> %s: %.1f× the time for %.1f× the size (%s ≤ %.1f×)\n", a, b, g, sb / sa,
          (g <= allowed ? "meets" : "MISSES"), allowed }'
    fi
    previous="$line"
  done
fi

echo
shell_bin="$(bin access-compact)" startup="$(bin startup-bench)"
if [ -z "$shell_bin" ] || [ -z "$startup" ] || ! command -v Xvfb >/dev/null; then
  echo "window start: not measured (needs access-compact, startup-bench with libx11-dev, and Xvfb)"
else
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
  display=":$(cat "$work/display")"
  echo "window start (exec of access-compact to its window mapped, Xvfb, warm, median of $repeat):"
  DISPLAY="$display" QT_QPA_PLATFORM=xcb "$startup" --repeat "$repeat" -- "$shell_bin" | sed 's/^/  /'
fi
