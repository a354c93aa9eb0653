#!/usr/bin/env bash
# Compaction benchmark. For generated databases of each shape (BENCH_SHAPES,
# default "mix big-table many-tables long-values") at each size in MB given
# as arguments (default 100 1024), and, unless BENCH_CORPUS=0, the five
# largest corpus files, times side by side
#   cp        cp of the file, the floor of any rewrite of it
#   +fsync    cp then fsync of the copy
#   floor     cp, fsync, rename over the old file, fsync of the folder: the
#             least an in-place replacement that survives a crash can cost
#   read      every row with its long values, by our reader (read_bench's row time)
#   compact   mdb-compact on a copy: the whole in-place procedure
#   repair    mdb-compact on a copy with one data page of a user table zeroed
# each run once to warm the cache and then BENCH_REPEAT times (default 3,
# interleaved, median); prints seconds, the ratios to cp and to the floor,
# CPU seconds (user + system) and the peak resident memory of each child.
# Then, per source, the phases of one compaction and one repair (wall and
# CPU seconds of each, from the engine's AC_PHASE_TIMES report).
#
# BENCH_BASELINE=DIR times a second build beside this one in the same run
# (a Release build folder holding mdb-compact, e.g. of main), its runs
# interleaved with ours, and says whether the two wrote the same bytes.
# Generated files are cached in build-bench/bench-cache (keyed by the
# generator's sources). Every measured command runs on two CPUs (BENCH_CPUS,
# default "0,1"; empty for all), the machine the targets are set for.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build-bench"
shared="${AC_SHARED_DIR:-/work/shared}"
repeat="${BENCH_REPEAT:-3}"
read -r -a shapes <<<"${BENCH_SHAPES:-mix big-table many-tables long-values}"
sizes=("$@")
((${#sizes[@]})) || sizes=(100 1024)
for s in "${sizes[@]}"; do
  [[ "$s" =~ ^[0-9]+$ && "$s" -gt 0 && "$s" -le 2048 ]] || { echo "usage: scripts/bench.sh [MB...] (1-2048)" >&2; exit 2; }
done
[[ "$repeat" =~ ^[1-9][0-9]*$ ]] || { echo "BENCH_REPEAT must be a positive number" >&2; exit 2; }

echo "building (Release, no sanitizers) in $build ..."
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DAC_BUILD_BENCH=ON -DAC_SANITIZE=OFF >/dev/null
all_targets="$(ninja -C "$build" -t targets all 2>/dev/null)"
has_target() { grep -Eq "(^|/)$1: " <<<"$all_targets"; }
targets=(jet-generate read_bench bench-run mdb-compact)
for t in startup-bench access-compact; do has_target "$t" && targets+=("$t"); done
cmake --build "$build" --target "${targets[@]}" >/dev/null
bin() { find "$1" -type f -name "$2" -perm -u+x | head -1; }
generate="$(bin "$build" jet-generate)" read_bench="$(bin "$build" read_bench)" run_bin="$(bin "$build" bench-run)"
builds=(this)
declare -A compact_of=([this]="$(bin "$build" mdb-compact)")
if [ -n "${BENCH_BASELINE:-}" ]; then
  baseline_bin="$(bin "$BENCH_BASELINE" mdb-compact)"
  [ -n "$baseline_bin" ] || { echo "no mdb-compact under BENCH_BASELINE=$BENCH_BASELINE" >&2; exit 2; }
  builds=(base this)
  compact_of[base]="$baseline_bin"
  echo "baseline: $baseline_bin"
fi
cpus="${BENCH_CPUS-0,1}"
if [ -n "$cpus" ] && command -v taskset >/dev/null; then
  run() { taskset -c "$cpus" "$run_bin" "$@"; }
  echo "measuring on CPUs $cpus (taskset)"
else
  run() { "$run_bin" "$@"; }
  echo "measuring on all $(nproc) CPUs"
fi

cache="$build/bench-cache"
work="$(mktemp -d "$build/bench-work.XXXXXX")"
xvfb_pid=""
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$cache" "$work/tmp"

# The number of a data page of a user table near the middle of the file
# (its owner's definition is not one of the four catalog tables, pages 2-5).
middle_data_page() {
  python3 - "$1" <<'EOF'
import os, struct, sys
f = open(sys.argv[1], "rb")
pages = os.path.getsize(sys.argv[1]) // 4096
best = None
for p in list(range(pages // 2, pages)) + list(range(pages // 2)):
    f.seek(p * 4096)
    page = f.read(4096)
    owner = struct.unpack_from("<I", page, 4)[0]
    rows = struct.unpack_from("<H", page, 12)[0]
    if page[0] == 1 and page[1] == 1 and owner > 5 and rows > 0:
        best = p
        break
print(best if best is not None else "")
EOF
}

# Sources: generated databases of each shape and size (cached, keyed by the
# generator's sources), each with a damaged twin, and the five largest corpus
# files that Jet compacts.
generator_key="$(cat "$here"/bench/generate/*.cpp "$here"/bench/generate/*.h | sha1sum | cut -c1-10)"
sources=() unavailable=()
declare -A damaged_of=()
for shape in "${shapes[@]}"; do
  for s in "${sizes[@]}"; do
    file="$cache/$shape-$generator_key-${s}MB.mdb"
    if [ ! -f "$file" ]; then
      echo "generating $shape $s MB database ..."
      rm -f "$file.partial"
      if ! "$generate" --size "$s" --shape "$shape" --out "$file.partial" --deleted-share 0.2 --seed 1 >/dev/null \
        2>"$work/generate.log"; then
        rm -f "$file.partial"
        unavailable+=("$shape ${s} MB: could not be generated: $(tail -1 "$work/generate.log")")
        continue
      fi
      mv "$file.partial" "$file"
    fi
    sources+=("$file")
    damaged="${file%.mdb}-zeroed.mdb"
    if [ ! -f "$damaged" ]; then
      page="$(middle_data_page "$file")"
      if [ -n "$page" ]; then
        cp "$file" "$damaged.partial"
        dd if=/dev/zero of="$damaged.partial" bs=4096 seek="$page" count=1 conv=notrunc status=none
        mv "$damaged.partial" "$damaged"
      fi
    fi
    [ -f "$damaged" ] && damaged_of["$file"]="$damaged"
  done
done
if [ "${BENCH_CORPUS:-1}" != 0 ]; then
  while IFS= read -r f; do sources+=("$shared/corpus/$f"); done < <(
    awk -F'\t' '!/^#/ && $2 == "compact" { print $6 "\t" $1 }' "$shared/corpus/expect.tsv" | sort -t$'\t' -k1,1nr | head -5 | cut -f2)
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
maximum() { sort -g | tail -1; }

# Each step prints "seconds peak_kib cpu_seconds" or fails.
figures() {
  set -- $1
  [ "$3" = 0 ] || return 1
  echo "$1 $2 $4"
}

copy_step() {
  rm -f "$work/copy.mdb"
  figures "$(run -- cp "$1" "$work/copy.mdb")"
}

copy_sync_step() {
  rm -f "$work/copy.mdb"
  figures "$(run -- sh -c 'cp "$1" "$2" && sync "$2"' copy "$1" "$work/copy.mdb")"
}

# The durable floor of an in-place replacement: the copy made durable, then
# renamed over the old file and the folder's entry made durable.
floor_step() {
  rm -rf "$work/f" && mkdir "$work/f"
  cp "$1" "$work/f/old.mdb"
  figures "$(run -- sh -c 'cp "$1" "$2.new" && sync "$2.new" && mv "$2.new" "$2" && sync "$(dirname "$2")"' floor \
    "$1" "$work/f/old.mdb")"
}

# read_bench's own row time (it also walks every index afterwards, which is not counted).
read_step() {
  local r log="$work/read.log"
  : >"$log"
  r="$(run --log "$log" -- "$read_bench" "$1")"
  set -- $r
  [ "$3" = 0 ] || { sed 's/^/    /' "$log" >&2; return 1; }
  echo "$(awk '/row time:/ { print $3 }' "$log") $2 $4"
}

# mdb-compact of build $1 on a copy of $2, alone in its folder so that
# anything the compaction leaves beside it shows; exit 3 (repaired) counts as
# done for a damaged source ($3 = repair). Keeps the output as out-$1.mdb.
compact_step() {
  local which="$1" src="$2" want="${3:-0}" r log="$work/compact.log"
  rm -rf "$work/c" && mkdir "$work/c"
  cp "$src" "$work/c/compact.mdb"
  chmod u+w "$work/c/compact.mdb"  # corpus files are read-only, which the compaction refuses
  : >"$log"
  r="$(TMPDIR="$work/tmp" run --log "$log" -- "${compact_of[$which]}" "$work/c/compact.mdb")"
  set -- $r
  [ "$3" = "$want" ] || { sed 's/^/    /' "$log" >&2; return 1; }
  local left beside
  left="$(ls -A "$work/tmp")"
  [ -z "$left" ] || { echo "  left behind in TMPDIR: $left" >&2; rm -rf "$work/tmp"/*; }
  beside="$(ls -A "$work/c" | grep -v '^compact\(_Backup\)\?\.mdb$' || true)"
  [ -z "$beside" ] || echo "  left beside the database: $beside" >&2
  mv "$work/c/compact.mdb" "$work/out-$which.mdb"
  echo "$1 $2 $4"
}

# measure KEY STEP ARGS...: runs the step 1 + $repeat times; the median
# seconds, median CPU and maximum peak go to result[KEY].
declare -A result=()
declare -A samples_t=() samples_k=() samples_c=()
sample() {
  local key="$1" i="$2" r
  shift 2
  r="$("$@")" || return 1
  ((i == 0)) && return 0
  set -- $r
  samples_t[$key]+="$1 " samples_k[$key]+="$2 " samples_c[$key]+="$3 "
}
settle() {
  local key="$1"
  [ -n "${samples_t[$key]:-}" ] || return 0
  result[$key]="$(tr ' ' '\n' <<<"${samples_t[$key]}" | grep . | median) $(tr ' ' '\n' <<<"${samples_k[$key]}" | grep . | maximum) $(tr ' ' '\n' <<<"${samples_c[$key]}" | grep . | median)"
}

mb() { awk -v b="$1" 'BEGIN { printf "%.1f", b / 1048576 }'; }
col() { set -- ${result[$1]:-}; [ -n "${1:-}" ] && echo "$1" || echo "-"; }

declare -A phase_this=() phase_base=()
phase_report() {  # build source want -> "phase wall cpu" lines
  local which="$1" src="$2" want="$3" report="$work/phases.tsv"
  rm -f "$report"
  rm -rf "$work/c" && mkdir "$work/c"
  cp "$src" "$work/c/compact.mdb"
  chmod u+w "$work/c/compact.mdb"
  local status=0
  AC_PHASE_TIMES="$report" TMPDIR="$work/tmp" taskset -c "${cpus:-0-$(($(nproc) - 1))}" \
    "${compact_of[$which]}" "$work/c/compact.mdb" >/dev/null 2>&1 || status=$?
  rm -rf "$work/tmp"/*
  [ "$status" = "$want" ] && [ -f "$report" ] && cat "$report"
  return 0
}

print_phases() {  # label tsv-text
  local label="$1" text="$2"
  [ -n "$text" ] || { echo "    $label: no phase report (a build without AC_PHASE_TIMES)"; return; }
  awk -F'\t' -v label="$label" '{ name[NR] = $1; wall[NR] = $2; cpu[NR] = $3; tw += $2; tc += $3 }
    END {
      printf "    %-8s", label
      for (i = 1; i <= NR; ++i) printf " %s %.3f/%.3f", name[i], wall[i], cpu[i]
      printf "  (all %.3f/%.3f s wall/CPU)\n", tw, tc
    }' <<<"$text"
}

echo
for src in "${sources[@]}"; do
  bytes="$(stat -c %s "$src")"
  name="${src#"$cache/"}"
  name="${name#"$shared/corpus/"}"
  name="${name/-$generator_key/}"
  damaged="${damaged_of[$src]:-}"
  result=() samples_t=() samples_k=() samples_c=()
  ok=1
  for ((i = 0; i <= repeat; ++i)); do
    sample cp "$i" copy_step "$src" || ok=0
    sample sync "$i" copy_sync_step "$src" || ok=0
    sample floor "$i" floor_step "$src" || ok=0
    sample read "$i" read_step "$src" || true
    for b in "${builds[@]}"; do
      if sample "compact-$b" "$i" compact_step "$b" "$src"; then
        [ -f "$work/out-$b.mdb" ] && sha256sum <"$work/out-$b.mdb" | cut -d' ' -f1 >"$work/hash-compact-$b"
      fi
      if [ -n "$damaged" ] && sample "repair-$b" "$i" compact_step "$b" "$damaged" 3; then
        sha256sum <"$work/out-$b.mdb" | cut -d' ' -f1 >"$work/hash-repair-$b"
      fi
    done
  done
  ((ok)) || { echo "$name: copying failed" >&2; continue; }
  for key in cp sync floor read; do settle "$key"; done
  for b in "${builds[@]}"; do settle "compact-$b"; settle "repair-$b"; done

  echo "$name ($(mb "$bytes") MB): cp $(col cp) s, cp+fsync $(col sync) s, floor (cp+fsync+rename) $(col floor) s," \
    "read $(col read) s"
  printf '    %-13s %9s %7s %8s %7s %8s %8s\n' "" "seconds" "×cp" "×floor" "CPU s" "peak MB" "out MB"
  for kind in compact repair; do
    for b in "${builds[@]}"; do
      key="$kind-$b"
      [ -n "${result[$key]:-}" ] || { [ "$kind" = repair ] && [ -z "$damaged" ] || echo "    $kind ($b): failed"; continue; }
      set -- ${result[$key]}
      awk -v label="$kind ($b)" -v s="$1" -v k="$2" -v c="$3" -v cp="$(col cp)" -v fl="$(col floor)" 'BEGIN {
        printf "    %-13s %9.3f %7.1f %8.1f %7.2f %8.1f", label, s, s / cp, s / fl, c, k / 1024 }'
      echo " $(mb "$(stat -c %s "$work/out-$b.mdb" 2>/dev/null || echo 0)")"
    done
    if ((${#builds[@]} == 2)) && [ -f "$work/hash-$kind-base" ] && [ -f "$work/hash-$kind-this" ]; then
      if cmp -s "$work/hash-$kind-base" "$work/hash-$kind-this"; then
        echo "    $kind: both builds wrote the same bytes"
      else
        echo "    $kind: THE BUILDS WROTE DIFFERENT BYTES"
      fi
    fi
    rm -f "$work"/hash-$kind-*
  done
  echo "    phases, wall/CPU seconds of one run:"
  for b in "${builds[@]}"; do
    # A build without the phase report would only run once more for nothing.
    grep -q AC_PHASE_TIMES "${compact_of[$b]}" || { echo "    $b: no phase report (a build without AC_PHASE_TIMES)"; continue; }
    print_phases "compact ($b)" "$(phase_report "$b" "$src" 0)"
    [ -z "$damaged" ] || print_phases "repair ($b)" "$(phase_report "$b" "$damaged" 3)"
  done
  # Targets: the mix ≤ 4× cp, one big table ≤ 20× cp, a repair ≤ 2× the
  # compaction, peak ≤ 64 MB + 10% of the file.
  set -- ${result[compact-this]:-}
  if [ -n "${1:-}" ]; then
    limit="$(awk -v b="$bytes" 'BEGIN { printf "%.0f", 64 + 0.1 * b / 1048576 }')"
    goal=""
    case "$name" in mix-*) goal=4 ;; big-table-*) goal=20 ;; esac
    awk -v s="$1" -v k="$2" -v cp="$(col cp)" -v goal="$goal" -v limit="$limit" -v r="$(col repair-this)" 'BEGIN {
      printf "    targets:"
      if (goal != "") printf " %s ≤ %d× cp (%.1f×);", (s / cp <= goal ? "meets" : "MISSES"), goal, s / cp
      printf " %s peak ≤ %d MB (%.0f MB)", (k / 1024 <= limit ? "meets" : "MISSES"), limit, k / 1024
      if (r != "-") printf "; %s repair ≤ 2× compaction (%.1f×)", (r <= 2 * s ? "meets" : "MISSES"), r / s
      printf "\n" }'
    echo "$name"$'\t'"$bytes"$'\t'"$1" >>"$work/per-mb.tsv"
  fi
  echo
done
for line in "${unavailable[@]}"; do echo "$line"; done

# Time per MB between the sizes of one shape (within 15% of each other).
if [ -f "$work/per-mb.tsv" ]; then
  awk -F'\t' '$1 ~ /MB\.mdb$/ {
      shape = $1; sub(/-[0-9]+MB\.mdb$/, "", shape)
      ms = 1000 * $3 / ($2 / 1048576)
      if (shape in first) printf "  %s: %.2f ms/MB at %s, %.2f at %.0f MB (%s within 15%%)\n", shape, first[shape], firstAt[shape], ms,
        $2 / 1048576, (ms <= 1.15 * first[shape] ? "meets" : "MISSES")
      else { first[shape] = ms; firstAt[shape] = sprintf("%.0f MB", $2 / 1048576) }
    }' "$work/per-mb.tsv"
fi
echo "(seconds: median wall time of the whole process; CPU: user + system; peak: resident memory of the child;"
echo " phases: the engine's AC_PHASE_TIMES report, each phase's own time, inner phases apart from outer ones; CPU"
echo " is the whole process's while the phase runs; sync overlaps verification, the page writer overlaps rows)"

if [ "${BENCH_WINDOW:-1}" != 0 ]; then
  echo
  shell_bin="$(bin "$build" access-compact)" startup="$(bin "$build" startup-bench)"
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
fi
