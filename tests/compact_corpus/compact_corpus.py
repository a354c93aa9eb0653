#!/usr/bin/env python3
"""Compacts corpus databases in place with mdb-compact and judges the results
with the independent readers (the shared mdbdiff tool).

For each selected file of expect.tsv, on a copy in a fresh folder:
  compact            mdb-compact succeeds; the file is now Jet 4 with sort order
                     0x0804 and equals the source in all three readers (mdbdiff
                     --expect-jet4-prc, which also compares index key bytes of
                     two 2052 files); it is no larger than the source (a Jet 3
                     source: no larger than the source in Jet 4's pages, which
                     are twice the size); nothing is left beside it; compacting
                     it again gives the same bytes.
  repair             a source whose damage Access leaves unseen (an index that
                     misses rows of its table): mdb-compact repairs it (exit 3),
                     the original kept byte for byte as <name>_Backup<ext>, the
                     repaired file's MSysCompactError lists what was found, and
                     the file equals the source in all three readers, every row
                     kept, the completed index aside; compacting it again is a
                     plain success.
  compact-or-refuse  as compact, or refused with a message that names the
                     character whose sort key is not known, the file unchanged.
  reject             refused with the message for the reason expect.tsv gives,
                     the file unchanged, nothing left beside it. A damaged file
                     may instead be repaired (exit 3): the original is then kept
                     byte for byte as <name>_Backup<ext>, nothing else is left,
                     all three readers read the repaired file, and compacting it
                     again is a plain success.

usage: compact_corpus.py --mdb-compact EXE --shared DIR [--shard K --shards N] [FILE...]
Exit status 0 when every selected file behaves, 1 otherwise.
"""

import argparse
import ast
import collections
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = 900

# Every output is judged by all three independent readers; mdbdiff refuses
# to run when one of them is missing, so a machine without one fails here
# instead of passing on fewer judges.
ORACLES = "mdb-reader,mdbtools,jackcess"

# expect.tsv's reason for a refusal -> words the printed error must hold.
REFUSAL_WORDS = {
    "ACE format": "无法识别的数据库格式",
    "database password": "数据库密码",
    "damaged": "已损坏",
}
UNKNOWN_KEY_WORDS = "排序"

# Code page 1252 leaves five bytes undefined. Windows, and so Access, reads
# each as the C1 control of the same number, and so does our reader; both
# independent readers cannot: mdb-reader shows U+FFFD and mdbtools "?"
# (jackcess/V1997/testIndexCodesV1997.mdb holds all five). A Jet 3 source in
# code page 1252 may differ from its output only by these characters, where the
# readers show the source's byte as one of their stand-ins.
CP1252_UNDEFINED = "\u0081\u008d\u008f\u0090\u009d"
READER_STAND_INS = "\ufffd?"


class Failure(Exception):
    pass


def read_expectations(shared):
    rows = []
    with open(os.path.join(shared, "corpus", "expect.tsv"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cols = line.rstrip("\n").split("\t")
            rows.append({"file": cols[0], "expectation": cols[1], "why": cols[2],
                         "notes": cols[7] if len(cols) > 7 else ""})
    return rows


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def only_undefined_1252_bytes_differ(mdbdiff_output):
    """True when every failing check of a verbose mdbdiff run is a row
    difference in which each missing source row pairs with an extra output row
    that differs only where the source holds a byte 1252 leaves undefined."""
    blocks = collections.defaultdict(lambda: ([], []))
    failing = None
    for line in mdbdiff_output.splitlines():
        if line.startswith("FAIL"):
            failing = line
            if "rows DIFFER" not in line and "rows" not in line:
                return False
            continue
        if line.startswith("PASS") or not line.startswith(" "):
            failing = None
            continue
        if failing is None:
            continue
        text = line.strip()
        for side, index in (("missing: ", 0), ("extra:   ", 1)):
            marker = text.find(side)
            if marker >= 0:
                row = ast.literal_eval(text[marker + len(side):])
                blocks[(failing, text[:marker])][index].append(row)
    if not blocks:
        return False

    def as_key(row, stand_ins):
        return tuple(sorted((k, "".join("\0" if c in stand_ins else c for c in v) if isinstance(v, str) else v)
                            for k, v in row.items()))

    for missing, extra in blocks.values():
        if len(missing) != len(extra):
            return False
        if collections.Counter(as_key(r, READER_STAND_INS) for r in missing) != \
                collections.Counter(as_key(r, CP1252_UNDEFINED) for r in extra):
            return False
    return True


INDEX_GAINED = re.compile(r"jackcess: index '(.+)': 0 source entries not in output, (\d+) output entries not in source")
INDEX_WALK_MISSED = re.compile(r"jackcess: output index '(.+)' walk .*'missing': (\d+), 'extra': 0,")


def failing_details(mdbdiff_output):
    """{failing check line: [its detail lines]} of an mdbdiff run."""
    details = {}
    failing = None
    for line in mdbdiff_output.splitlines():
        if line.startswith("FAIL"):
            failing = line
            details[failing] = []
        elif line.startswith(" ") and failing is not None:
            details[failing].append(line.strip())
        else:
            failing = None
    return details


def only_incomplete_source_indexes_completed(mdbdiff_output, source_self_check):
    """A source with stale row counts may also have indexes that miss some of
    its rows; the compaction indexes every row. True when every failing check
    is such an index gaining entries and losing none, and the source's own
    index walk (mdbdiff of the source against itself) misses exactly that
    many rows of the same index."""
    missed = {}
    for lines in failing_details(source_self_check).values():
        for line in lines:
            m = INDEX_WALK_MISSED.search(line)
            if m:
                missed[m.group(1)] = int(m.group(2))
    failures = failing_details(mdbdiff_output)
    if not failures:
        return False
    for check, lines in failures.items():
        if not check.startswith("FAIL  table ") or not lines:
            return False
        for line in lines:
            m = INDEX_GAINED.search(line)
            if not m or missed.get(m.group(1)) != int(m.group(2)):
                return False
    return True


def jet_version(path):
    """3 or 4, from the version byte at 0x14 of the header page."""
    with open(path, "rb") as f:
        header = f.read(0x15)
    return 3 if header[0x14] == 0 else 4


def compact(exe, path):
    proc = subprocess.run([exe, path], capture_output=True, timeout=TIMEOUT)
    return proc.returncode, proc.stdout.decode("utf-8", "replace") + proc.stderr.decode("utf-8", "replace")


def leftovers(folder, keep):
    return sorted(set(os.listdir(folder)) - {keep})


def check_refused(rc, output, path, before, folder, name, words):
    if rc == 0:
        raise Failure("compacted, but should have been refused (%s)" % words)
    if words not in output:
        raise Failure("refused with an unexpected message: %s" % output.strip())
    if sha256(path) != before:
        raise Failure("refused, but the database changed")
    if leftovers(folder, name):
        raise Failure("refused, but left files behind: %s" % leftovers(folder, name))


EXIT_REPAIRED = 3


def check_repaired(args, output, path, before, folder, name):
    stem, ext = os.path.splitext(name)
    backup = stem + "_Backup" + (ext or ".mdb")
    if "MSysCompactError" not in output or backup not in output:
        raise Failure("repaired with an unexpected message: %s" % output.strip())
    if sha256(os.path.join(folder, backup)) != before:
        raise Failure("repaired, but the original was not kept as %s" % backup)
    left = sorted(set(leftovers(folder, name)) - {backup})
    if left:
        raise Failure("files left beside the repaired database: %s" % left)
    mdbdiff = os.path.join(args.shared, "tools", "mdbdiff")
    diff = subprocess.run([mdbdiff, "--oracles", ORACLES, "--expect-jet4-prc", path, path],
                          capture_output=True, timeout=TIMEOUT)
    if diff.returncode != 0:
        out = diff.stdout.decode("utf-8", "replace")
        raise Failure("the readers do not read the repaired file: " +
                      "\n    ".join([l for l in out.splitlines() if l.startswith("FAIL")][:20]))
    rc, again = compact(args.mdb_compact, path)
    if rc != 0:
        raise Failure("compacting the repaired file again: exit %d: %s" % (rc, again.strip()))


def mdbdiff_failures(diff):
    out = diff.stdout.decode("utf-8", "replace")
    failed = [l for l in out.splitlines() if l.startswith("FAIL") or l.startswith("  ")]
    err = diff.stderr.decode("utf-8", "replace")
    return "\n    ".join(failed[:20] or (out + err).splitlines()[-5:])


def compact_error_rows(path):
    """The rows of the file's MSysCompactError, as mdbtools exports them."""
    proc = subprocess.run(["mdb-export", path, "MSysCompactError"], capture_output=True, timeout=TIMEOUT)
    if proc.returncode != 0:
        raise Failure("mdbtools cannot export MSysCompactError: %s" % proc.stderr.decode("utf-8", "replace").strip())
    return proc.stdout.decode("utf-8", "replace").splitlines()[1:]


def check_repaired_index_only(args, row, source, path, folder, name, output, before):
    """A source whose only damage is an index missing rows: a reported repair
    that keeps every row and changes nothing the readers show but that
    index, which now holds every row of its table."""
    if not compact_error_rows(path):
        raise Failure("repaired, but MSysCompactError lists nothing")
    mdbdiff = os.path.join(args.shared, "tools", "mdbdiff")
    diff = subprocess.run([mdbdiff, "--oracles", ORACLES, "--expect-jet4-prc", source, path],
                          capture_output=True, timeout=TIMEOUT)
    if diff.returncode != 0:
        self_check = subprocess.run([mdbdiff, "--oracles", "jackcess", source, source],
                                    capture_output=True, timeout=TIMEOUT)
        if not only_incomplete_source_indexes_completed(diff.stdout.decode("utf-8", "replace"),
                                                        self_check.stdout.decode("utf-8", "replace")):
            raise Failure("the repaired file differs from the source: " + mdbdiff_failures(diff))
    check_repaired(args, output, path, before, folder, name)  # compacts it again, last


def check_compacted(args, row, source, path, folder, name):
    left = leftovers(folder, name)
    if left:
        raise Failure("files left beside the database: %s" % left)
    allowed = os.path.getsize(source) * (2 if jet_version(source) == 3 else 1)
    if os.path.getsize(path) > allowed:
        raise Failure("output (%d bytes) larger than the source allows (%d bytes)"
                      % (os.path.getsize(path), allowed))
    mdbdiff = os.path.join(args.shared, "tools", "mdbdiff")
    diff = subprocess.run([mdbdiff, "--oracles", ORACLES, "--expect-jet4-prc", source, path],
                          capture_output=True, timeout=TIMEOUT)
    header = diff.stdout.decode("utf-8", "replace").split("\n", 2)[1:2]
    jet3_in_1252 = bool(header) and "Jet3," in header[0] and "code page 1252," in header[0]
    if diff.returncode != 0 and jet3_in_1252:
        verbose = subprocess.run([mdbdiff, "-v", "--oracles", ORACLES, "--expect-jet4-prc", source, path],
                                 capture_output=True, timeout=TIMEOUT)
        if only_undefined_1252_bytes_differ(verbose.stdout.decode("utf-8", "replace")):
            diff = verbose
            diff.returncode = 0
    if diff.returncode != 0 and "stale row counts" in row["notes"]:
        self_check = subprocess.run([mdbdiff, "--oracles", "jackcess", source, source],
                                    capture_output=True, timeout=TIMEOUT)
        if only_incomplete_source_indexes_completed(diff.stdout.decode("utf-8", "replace"),
                                                    self_check.stdout.decode("utf-8", "replace")):
            diff.returncode = 0
    if diff.returncode != 0:
        raise Failure("mdbdiff: " + mdbdiff_failures(diff))
    first = sha256(path)
    rc, output = compact(args.mdb_compact, path)
    if rc != 0:
        raise Failure("compacting the compacted file failed: %s" % output.strip())
    if sha256(path) != first:
        raise Failure("compacting the compacted file changed its bytes")


def check_file(args, row):
    source = os.path.join(args.shared, "corpus", row["file"])
    with tempfile.TemporaryDirectory(prefix="compact-corpus-") as folder:
        name = os.path.basename(row["file"])
        path = os.path.join(folder, name)
        shutil.copyfile(source, path)
        before = sha256(path)
        rc, output = compact(args.mdb_compact, path)
        expectation = row["expectation"]
        if expectation == "reject":
            words = next((w for k, w in REFUSAL_WORDS.items() if row["why"].startswith(k)), None)
            if words is None:
                raise Failure("expect.tsv gives a refusal reason this harness does not know: %r" % row["why"])
            if rc == EXIT_REPAIRED and row["why"].startswith("damaged"):
                check_repaired(args, output, path, before, folder, name)
                return "repaired: " + output.strip().splitlines()[-1]
            check_refused(rc, output, path, before, folder, name, words)
            return "refused"
        if expectation == "repair":
            if rc != EXIT_REPAIRED:
                raise Failure("expected a reported repair (exit %d), got exit %d: %s"
                              % (EXIT_REPAIRED, rc, output.strip()))
            check_repaired_index_only(args, row, source, path, folder, name, output, before)
            return "repaired: " + output.strip().splitlines()[-1]
        if expectation == "compact-or-refuse" and rc != 0:
            check_refused(rc, output, path, before, folder, name, UNKNOWN_KEY_WORDS)
            return "refused: " + output.strip().splitlines()[-1]
        if rc != 0:
            raise Failure("mdb-compact failed: %s" % output.strip())
        check_compacted(args, row, source, path, folder, name)
        return "compacted %d -> %d bytes" % (os.path.getsize(source), os.path.getsize(path))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mdb-compact", required=True)
    parser.add_argument("--shared", required=True)
    parser.add_argument("--shard", type=int, default=0)
    parser.add_argument("--shards", type=int, default=1)
    parser.add_argument("files", nargs="*")
    args = parser.parse_args()

    rows = read_expectations(args.shared)
    if args.files:
        rows = [r for r in rows if r["file"] in args.files]
    rows = [r for i, r in enumerate(rows) if i % args.shards == args.shard]
    passed = failed = 0
    for row in rows:
        try:
            verdict = check_file(args, row)
            passed += 1
            print("PASS  %s  %s" % (row["file"], verdict), flush=True)
        except (Failure, subprocess.TimeoutExpired) as e:
            failed += 1
            print("FAIL  %s  %s: %s" % (row["file"], row["expectation"], e), flush=True)
    print("%d passed, %d failed" % (passed, failed))
    return 0 if failed == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
