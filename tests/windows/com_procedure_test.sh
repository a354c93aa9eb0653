#!/usr/bin/env bash
# The whole procedure on Windows through the system's COM: copies of corpus
# databases under Chinese names with blanks and ";" are compacted in place by
# com-compact-driver.exe under Wine, which reaches our jetengine.dll only
# through its registration under the JRO class identifier; then every
# compacted copy is compared with its original by ../shared/tools/mdbdiff
# (mdb-reader and mdbtools, on the Linux side), which also demands Jet 4 with
# the 0x0804 sort order.
# usage: com_procedure_test.sh EMULATOR DRIVER SHARED_DIR
set -euo pipefail
emulator="$1" driver="$2" shared="$3"
corpus="$shared/corpus"
files=(
  "cn/15teenager+15teenager.github.io/test__db__alumni.mdb|校友 录;Jet3.mdb"
  "cn/1eez+clothingSale/data__shopdata.asp|商店 数据.mdb"
  "cn/BGCX261+zhupvideoonline-svn-to-git/trunk__bigstone__data__#81362316055980217809.mdb|视频;库.mdb"
)
work="$(mktemp -d "${TMPDIR:-/tmp}/ac-com-procedure.XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir "$work/数据 文件夹"
targets=()
for entry in "${files[@]}"; do
  source="$corpus/${entry%%|*}"
  if [ ! -f "$source" ]; then echo "missing corpus file: $source"; exit 1; fi
  copy="$work/数据 文件夹/${entry#*|}"
  cp "$source" "$copy"
  chmod u+w "$copy"
  # Wine shows the host's root as drive Z:.
  targets+=("Z:$(printf '%s' "$copy" | tr / '\\')")
done
# A stale copy of an earlier run is removed before the engine writes its own.
printf 'stale' > "$work/数据 文件夹/EFTemp.~mdb"

"$emulator" "$driver" "${targets[@]}"

status=0
for entry in "${files[@]}"; do
  copy="$work/数据 文件夹/${entry#*|}"
  echo "== mdbdiff ${entry%%|*} -> ${entry#*|}"
  if out="$(python3 "$shared/tools/mdbdiff" --oracles mdb-reader,mdbtools --expect-jet4-prc "$corpus/${entry%%|*}" "$copy" 2>&1)"; then
    printf '%s\n' "$out" | tail -n 1
  else
    printf '%s\n' "$out"
    status=1
  fi
done
if [ -e "$work/数据 文件夹/EFTemp.~mdb" ]; then echo "the temporary file was left behind"; status=1; fi
exit "$status"
