#!/usr/bin/env bash
# mdb-compact.exe under Wine, with its engine linked in (nothing registered):
# a database under a Chinese name with a blank and ";" on the command line
# is compacted in place to Jet 4, a missing one fails (its line naming it
# once), and the exit status
# says that one file failed.
# usage: mdb_compact_cli_test.sh EMULATOR MDB_COMPACT_EXE SHARED_DIR
set -euo pipefail
emulator="$1" program="$2" shared="$3"
work="$(mktemp -d "${TMPDIR:-/tmp}/ac-mdb-compact.XXXXXX")"
trap 'rm -rf "$work"' EXIT
copy="$work/校友 录;1.mdb"
cp "$shared/corpus/cn/15teenager+15teenager.github.io/test__db__alumni.mdb" "$copy"
chmod u+w "$copy"
windows="Z:$(printf '%s' "$copy" | tr / '\\')"
status=0
"$emulator" "$program" "$windows" 'Z:\nowhere\没有.mdb' >"$work/out" 2>"$work/err" || status=$?
cat "$work/out" "$work/err"
[ "$status" -eq 1 ] || { echo "exit status $status, expected 1 (one file failed)"; exit 1; }
grep -qF "$windows: 压缩成功!" "$work/out" || { echo "no success line for the Chinese name"; exit 1; }
# The failure line names the file once: the engine's own words name it.
line="$(grep -F 'Z:\nowhere\没有.mdb' "$work/err" || true)"
[ -n "$line" ] || { echo "no failure line for the missing file"; exit 1; }
[ "$(printf '%s' "$line" | grep -oF 'Z:\nowhere\没有.mdb' | wc -l)" -eq 1 ] || { echo "the failure line names the file more than once: $line"; exit 1; }
# Byte 0x14 of the header is 1 for a Jet 4 file; the source is Jet 3.
version="$(od -A n -t u1 -j 20 -N 1 "$copy" | tr -d ' ')"
[ "$version" = 1 ] || { echo "not compacted to Jet 4 (version byte $version)"; exit 1; }
[ ! -e "$work/EFTemp.~mdb" ] || { echo "the temporary file was left behind"; exit 1; }
echo "mdb-compact.exe: 1 passed, 0 failed"
