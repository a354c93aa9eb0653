#!/usr/bin/env bash
# Compacts a copy of every corpus file the expectations list as compact,
# compact-or-refuse or repair with the given mdb-compact and prints, one line
# a file, the sha256 of the compacted file, "repaired" and the sha256 of the
# repaired file (exit 3: its MSysCompactError included), or the exit status
# and message of a refusal. Two builds that print the same lines write the
# same bytes.
#   scripts/corpus-fingerprint.sh MDB_COMPACT [CORPUS_DIR] > fingerprints.tsv
#   diff reference.tsv fingerprints.tsv
set -euo pipefail
tool=$(realpath "$1")
corpus=${2:-$(dirname "$0")/../../shared/corpus}
corpus=$(realpath "$corpus")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
grep -v '^#' "$corpus/expect.tsv" | while IFS=$'\t' read -r file expectation _; do
    case "$expectation" in compact|compact-or-refuse|repair) ;; *) continue ;; esac
    copy="$scratch/$(basename "$file")"
    cp "$corpus/$file" "$copy"
    chmod u+w "$copy"
    status=0
    message=$("$tool" "$copy" 2>&1 </dev/null) || status=$?
    if [ "$status" -eq 0 ]; then
        printf '%s\t%s\n' "$file" "$(sha256sum "$copy" | cut -d' ' -f1)"
    elif [ "$status" -eq 3 ]; then
        printf '%s\trepaired %s\n' "$file" "$(sha256sum "$copy" | cut -d' ' -f1)"
    else
        printf '%s\trefused %s: %s\n' "$file" "$status" "$(printf '%s' "$message" | tr '\n\t' '  ' | sed "s#$scratch/##g")"
    fi
    rm -rf "$scratch"/*
done
