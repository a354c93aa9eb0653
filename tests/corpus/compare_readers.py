#!/usr/bin/env python3
"""Reads corpus databases with jet-dump and with two independent readers
(mdb-reader through mdbdump.mjs, and mdbtools) and checks that they agree.

For every file that expect.tsv says is readable:
  * the user and system tables, their columns, stored row counts and rows (as
    multisets) equal those of mdb-reader;
  * the user tables, column names, row counts (mdb-count) and rows
    (mdb-export with explicit formats) equal those of mdbtools;
  * every real index's decoded entries map one-to-one onto the table's live
    rows (rows whose key columns are all null may be left out of an index that
    ignores nulls) and come in ascending key-byte order.
Our "tables" section must also be, byte for byte, what JavaScript's
JSON.stringify writes for it (same key order, number forms and escapes), so
that the two dumps compare as text.
Every file expect.tsv says to refuse must make jet-dump fail with the expected
error kind and exit status.

Where a reader is known to show a value wrongly, the comparison transforms
OUR value into what that reader would show, only for the narrow case named in
KNOWN_LIMITS (each with its evidence); nothing else is relaxed.

usage: compare_readers.py --jet-dump EXE --shared DIR [--shard K --shards N]
                          [--mdb-reader-dir DIR] [FILE...]
Exit status 0 when every selected file agrees, 1 otherwise.
"""

import argparse
import collections
import csv
import datetime
import io
import json
import os
import shutil
import subprocess
import sys

csv.field_size_limit(sys.maxsize)
NULL_MARK = "\x1eNULL\x1e"
DATE_FORMAT = "%Y-%m-%d %H:%M:%S"
TIMEOUT = 600

# expect.tsv's reason for a refusal -> (error kind jet-dump names, exit status)
REFUSALS = {
    "ACE format": ("AceFormat", 5),
    "database password": ("Password", 6),
    "damaged": ("Damaged", 7),
}

# The five bytes code page 1252 leaves undefined, as Windows decodes them.
CP1252_UNDEFINED = "\u0081\u008d\u008f\u0090\u009d"
C1_AS_REPLACEMENT = {ord(c): "\ufffd" for c in CP1252_UNDEFINED}
UNCONVERTIBLE_AS_QUESTION = {ord(c): "?" for c in CP1252_UNDEFINED + "\ufffd"}

PY_CODECS = {936: "gbk", 950: "cp950", 1250: "cp1250", 1251: "cp1251", 1253: "cp1253",
             1254: "cp1254", 1255: "cp1255", 1256: "cp1256", 1257: "cp1257", 932: "cp932",
             949: "cp949"}

KNOWN_LIMITS = {
    "mdb-reader/jet3-codepage": (
        "mdb-reader 3.2 decodes all Jet 3 text as code page 1252 (its uncompressText calls "
        "decodeWindows1252 whenever the format has no text encoding), whatever the database's "
        "code page; our text is re-encoded in the file's code page and decoded as 1252 to get "
        "what it shows. Applies to text/memo values and names of Jet 3 files whose code page "
        "is not 1252."),
    "mdb-reader/negative-date": (
        "mdb-reader 3.2 maps the stored day number linearly (Math.round((d - 25569) * 86400000)), "
        "but before 1899-12-30 Jet stores the day as a negative whole part and the time as a "
        "positive fraction counted forward; a date such as -94.43 (1899-09-27 10:19:15) shows "
        "as 1899-09-26 13:40:45. Applies only to our dates on or before 1899-12-30 with a time "
        "part, and accepts only the exact value the linear mapping gives."),
    "mdb-reader/type-0x11": (
        "mdb-reader 3.2 has no column type 0x11 (a long fixed-length binary column; "
        "MSysAccessObjects.Data in Access 2000 files) and fails the whole table with "
        "'Unsupported column type'. Applies only to a table mdb-reader fails that way while "
        "we read a column of type 0x11 in it; that table is then unverified by mdb-reader."),
    "mdbtools/negative-date": (
        "mdbtools 1.0 mdb_date_to_tm returns without filling the date for a stored value below "
        "0 (and above 1e6), so mdb-export prints the zeroed struct tm, '1900-01-00 00:00:00'. "
        "Applies only to our dates before 1899-12-30, and to 1899-12-30 with a time part "
        "(which may be stored as a negative fraction)."),
    "mdb-reader/cp1252-undefined": (
        "mdb-reader 3.2's code page 1252 table maps the five bytes 1252 leaves undefined "
        "(0x81, 0x8D, 0x8F, 0x90, 0x9D) to U+FFFD. Windows maps them to U+0081, U+008D, U+008F, "
        "U+0090, U+009D. Applies only to those five characters in Jet 3 text."),
    "mdbtools/unconvertible-byte": (
        "mdbtools 1.0 (mdb_unicode2ascii) writes '?' for each Jet 3 byte its iconv cannot "
        "convert: the five bytes code page 1252 leaves undefined. Applies only to our U+0081, "
        "U+008D, U+008F, U+0090, U+009D or U+FFFD in Jet 3 text."),
    "mdbtools/empty-value": (
        "mdbtools 1.0 exports a zero-length value as NULL: mdb_xfer_bound_data keeps length 0 "
        "for both an empty and a null field, and mdb-export prints the null marker for length "
        "0. Applies only to text, memo, binary and OLE values that we read as empty."),
    "file/unfinished-insert": (
        "Not a reader limit: a table holds more live rows than its stored row count and its "
        "indexes lack entries for at most that many rows (an insert whose index and count "
        "updates never happened). All three readers read those rows; the index check accepts "
        "at most (live rows - stored count) rows without entries."),
}


class Failure(Exception):
    pass


def run(cmd, env=None):
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT, env=env)
    return p.returncode, p.stdout, p.stderr


# ---------------------------------------------------------------- expectations

def read_expectations(shared):
    rows = []
    with open(os.path.join(shared, "corpus", "expect.tsv"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cols = line.rstrip("\n").split("\t")
            rows.append({"file": cols[0], "expectation": cols[1], "why": cols[2], "format": cols[3],
                         "sort_codepage": cols[4]})
    return rows


def refusal_for(why):
    for prefix, kind in REFUSALS.items():
        if why.startswith(prefix):
            return kind
    raise Failure("expect.tsv gives a refusal reason this harness does not know: %r" % why)


# ---------------------------------------------------------------- readers

def dump_ours(exe, path):
    rc, out, err = run([exe, "--system", path])
    return rc, out, err.decode("utf-8", "replace")


# Reads a jet-dump document on stdin; prints "same" when the raw text of its
# "tables" member equals JSON.stringify of that member.
STRINGIFY_CHECK = r"""
let raw = "";
process.stdin.setEncoding("utf8");
process.stdin.on("data", (c) => { raw += c; });
process.stdin.on("end", () => {
  raw = raw.trim();
  const start = raw.indexOf('"tables":') + '"tables":'.length;
  const end = raw.indexOf(',"indexes":');
  const mine = raw.slice(start, end);
  const theirs = JSON.stringify(JSON.parse(raw).tables);
  if (mine === theirs) { console.log("same"); return; }
  let i = 0;
  while (i < mine.length && mine[i] === theirs[i]) i++;
  console.log("differs at " + i + ": ours " + JSON.stringify(mine.slice(i, i + 60)) +
              ", JSON.stringify " + JSON.stringify(theirs.slice(i, i + 60)));
});
"""


def check_stringify_form(our_bytes):
    p = subprocess.run(["node", "-e", STRINGIFY_CHECK], input=our_bytes, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=TIMEOUT)
    verdict = p.stdout.decode("utf-8", "replace").strip()
    if p.returncode != 0 or verdict != "same":
        raise Failure("tables section is not JSON.stringify's text: %s %s" % (
            verdict, p.stderr.decode("utf-8", "replace")[-200:]))


def dump_mdbreader(shared, path):
    rc, out, err = run(["node", os.path.join(shared, "tools", "mdbdump.mjs"), "--system", path])
    try:
        d = json.loads(out.decode("utf-8"))
    except ValueError:
        raise Failure("mdb-reader gave no JSON (rc=%d): %s" % (rc, err.decode("utf-8", "replace")[-300:]))
    if rc == 1:
        raise Failure("mdb-reader could not open the file: %s" % d.get("errors"))
    return d  # rc 2 = some table failed: each carries its error, judged per table


MDBTOOLS_ENV = dict(os.environ, LC_ALL="C.UTF-8")


def mdbtools_tables(path):
    rc, out, err = run(["mdb-tables", "-1", path], env=MDBTOOLS_ENV)
    if rc != 0:
        raise Failure("mdb-tables failed: %s" % err.decode("utf-8", "replace")[-300:])
    return [n for n in out.decode("utf-8", "surrogateescape").split("\n") if n]


def mdbtools_count(path, table):
    rc, out, err = run(["mdb-count", path, table], env=MDBTOOLS_ENV)
    if rc != 0:
        raise Failure("mdb-count %s failed: %s" % (table, err.decode("utf-8", "replace")[-300:]))
    return int(out.decode().strip())


def mdbtools_export(path, table):
    rc, out, err = run(["mdb-export", "-b", "hex", "-0", NULL_MARK, "-D", DATE_FORMAT, "-T", DATE_FORMAT,
                        path, table], env=MDBTOOLS_ENV)
    if rc != 0:
        raise Failure("mdb-export %s failed: %s" % (table, err.decode("utf-8", "replace")[-300:]))
    recs = list(csv.reader(io.StringIO(out.decode("utf-8", "surrogateescape"), newline="")))
    head = recs[0] if recs else []
    return head, [[None if v == NULL_MARK else v for v in r] for r in recs[1:]]


# ---------------------------------------------------------------- value forms

EPOCH = datetime.datetime(1970, 1, 1)
JET_EPOCH_DAY = 25569


def iso_to_millis(iso):
    # "YYYY-MM-DDTHH:MM:SS.mmmZ" (years 0..9999 only; others never occur in the corpus)
    d = datetime.datetime.strptime(iso, "%Y-%m-%dT%H:%M:%S.%fZ")
    return (d - EPOCH) // datetime.timedelta(milliseconds=1)


def millis_to_iso(ms):
    d = EPOCH + datetime.timedelta(milliseconds=ms)
    return d.strftime("%Y-%m-%dT%H:%M:%S.") + "%03dZ" % (ms % 1000)


def negative_date_split(iso):
    """(jet day number, milliseconds into the day) of our date, or None when
    it is after 1899-12-30 or has no time part."""
    ms = iso_to_millis(iso)
    day, in_day = divmod(ms, 86400000)
    jet_day = day + JET_EPOCH_DAY
    if jet_day > 0 or in_day == 0:
        return None
    return jet_day, in_day


def mdbreader_negative_date(iso):
    """What mdb-reader shows for our pre-1899-12-30 date (see KNOWN_LIMITS)."""
    split = negative_date_split(iso)
    if split is None:
        return None
    jet_day, in_day = split
    stored = jet_day - in_day / 86400000.0  # negative whole part, fraction counted forward
    x = (stored - JET_EPOCH_DAY) * 86400 * 1000
    return millis_to_iso(int(x // 1 + (1 if x - x // 1 >= 0.5 else 0)))


def mdbtools_date(iso):
    ms = iso_to_millis(iso)
    day, in_day = divmod(ms, 86400000)
    secs = (in_day + 500) // 1000  # mdbtools rounds the time to the second, 86400 giving 24:00:00
    d = EPOCH + datetime.timedelta(days=day)
    return "%s %02d:%02d:%02d" % (d.strftime("%Y-%m-%d"), secs // 3600, secs // 60 % 60, secs % 60)


def mdbtools_form(value, ctype):
    """Our canonical value as mdb-export prints it with the options above."""
    if value is None:
        return None
    if ctype == "boolean":
        return "1" if value else "0"
    if ctype in ("byte", "integer", "long"):
        return str(value)
    if ctype == "float":
        return "%.8g" % value
    if ctype == "double":
        return "%.16g" % value
    if ctype == "datetime":
        return mdbtools_date(value)
    if ctype in ("binary", "ole"):
        return value.upper()
    if ctype == "repid":
        # mdbtools 1.0 writes a GUID without the dash before the last twelve digits, and its
        # hex mode hex-encodes that "{...}" text.
        g = value.upper().split("-")
        text = "{%s-%s-%s-%s%s}" % tuple(g)
        return text.encode("ascii").hex().upper()
    return value  # text, memo, currency and numeric strings


# ---------------------------------------------------------------- comparisons

class FileCheck:
    def __init__(self, entry, shared):
        self.entry = entry
        self.path = os.path.join(shared, "corpus", entry["file"])
        self.problems = []
        self.limits_used = collections.Counter()
        self.code_page = int(entry["sort_codepage"].split("/")[1])
        self.jet3 = entry["format"] == "Jet3"

    def fail(self, text):
        self.problems.append(text)

    # mdb-reader ------------------------------------------------------

    def jet3_as_mdbreader(self, text):
        if not self.jet3 or not isinstance(text, str):
            return text
        if self.code_page not in PY_CODECS:
            shown = text.translate(C1_AS_REPLACEMENT)
            if shown != text:
                self.limits_used["mdb-reader/cp1252-undefined"] += 1
            return shown
        try:
            shown = text.encode(PY_CODECS[self.code_page], "strict").decode("cp1252", "replace")
        except UnicodeEncodeError:
            return text  # not text of that code page: left to differ visibly
        if shown != text:
            self.limits_used["mdb-reader/jet3-codepage"] += 1
        return shown

    def as_mdbreader(self, value, ctype):
        if ctype in ("text", "memo"):
            return self.jet3_as_mdbreader(value)
        return value

    def compare_mdbreader(self, ours, theirs):
        our_tables = {self.jet3_as_mdbreader(t["name"]): t for t in ours["tables"]}
        their_tables = {t["name"]: t for t in theirs["tables"]}
        if set(our_tables) != set(their_tables):
            self.fail("mdb-reader: table sets differ: only ours %s, only theirs %s" % (
                sorted(set(our_tables) - set(their_tables)), sorted(set(their_tables) - set(our_tables))))
        for name in sorted(set(our_tables) & set(their_tables)):
            a, b = our_tables[name], their_tables[name]
            if a.get("error"):
                self.fail("we cannot read table %r: %s" % (name, a["error"]))
                continue
            if b.get("error"):
                if b["error"] == "Unsupported column type" and any(
                        c["type"] == "unknown-0x11" for c in a["columns"]):
                    self.limits_used["mdb-reader/type-0x11"] += 1
                else:
                    self.fail("mdb-reader cannot read table %r: %s" % (name, b["error"]))
                continue
            cols = [dict(c, name=self.jet3_as_mdbreader(c["name"])) for c in a["columns"]]
            if cols != b["columns"]:
                self.fail("mdb-reader: table %r: columns differ:\n      ours   %s\n      theirs %s" % (
                    name, cols, b["columns"]))
                continue
            if a["rowCount"] != b["rowCount"]:
                self.fail("mdb-reader: table %r: stored row count %s, theirs %s" % (
                    name, a["rowCount"], b["rowCount"]))
            types = [c["type"] for c in cols]
            mine = collections.Counter()
            for row in a["rows"]:
                mine[json.dumps([self.as_mdbreader(v, t) for v, t in zip(row, types)], ensure_ascii=False)] += 1
            theirs_rows = collections.Counter(json.dumps(r, ensure_ascii=False) for r in b["rows"])
            self.settle_negative_dates(mine, theirs_rows, types)
            self.report_rows("mdb-reader", name, mine, theirs_rows)

    def settle_negative_dates(self, mine, theirs_rows, types):
        """Moves rows that differ only by mdb-reader's known pre-1899 date error
        into agreement (KNOWN_LIMITS mdb-reader/negative-date)."""
        date_cols = [i for i, t in enumerate(types) if t == "datetime"]
        if not date_cols:
            return
        only_mine = mine - theirs_rows
        only_theirs = theirs_rows - mine
        for key, n in only_mine.items():
            row = json.loads(key)
            shown = list(row)
            changed = False
            for i in date_cols:
                if isinstance(row[i], str):
                    alt = mdbreader_negative_date(row[i])
                    if alt is not None:
                        shown[i] = alt
                        changed = True
            alt_key = json.dumps(shown, ensure_ascii=False)
            if changed and only_theirs.get(alt_key, 0) >= n:
                only_theirs[alt_key] -= n
                mine[key] -= n
                mine[alt_key] += n
                self.limits_used["mdb-reader/negative-date"] += n

    def report_rows(self, reader, table, mine, theirs):
        if mine == theirs:
            return
        extra, missing = mine - theirs, theirs - mine
        lines = ["%s: table %r: rows differ: %d ours only, %d theirs only" % (
            reader, table, sum(extra.values()), sum(missing.values()))]
        lines += ["      ours   " + k[:400] for k in list(extra)[:3]]
        lines += ["      theirs " + k[:400] for k in list(missing)[:3]]
        self.fail("\n".join(lines))

    # mdbtools --------------------------------------------------------

    def as_mdbtools(self, value, ctype, shown):
        """Our value as mdbtools prints it, with its known limits. `shown` is
        mdbtools' own cell, used only to choose between the two forms a
        1899-12-30 time may take."""
        if ctype in ("text", "memo", "binary", "ole") and value == "":
            self.limits_used["mdbtools/empty-value"] += 1
            return None
        if ctype in ("text", "memo") and self.jet3 and value is not None:
            shown = value.translate(UNCONVERTIBLE_AS_QUESTION)
            if shown != value:
                self.limits_used["mdbtools/unconvertible-byte"] += 1
            return shown
        if ctype == "datetime" and value is not None:
            ms = iso_to_millis(value)
            jet_day, in_day = divmod(ms, 86400000)
            jet_day += JET_EPOCH_DAY
            if jet_day < 0 or (jet_day == 0 and in_day != 0 and shown == "1900-01-00 00:00:00"):
                self.limits_used["mdbtools/negative-date"] += 1
                return "1900-01-00 00:00:00"
        return mdbtools_form(value, ctype)

    def compare_mdbtools(self, ours):
        our_tables = {t["name"]: t for t in ours["tables"] if not t["system"]}
        names = mdbtools_tables(self.path)
        if set(names) != set(our_tables):
            self.fail("mdbtools: table sets differ: only ours %s, only theirs %s" % (
                sorted(set(our_tables) - set(names)), sorted(set(names) - set(our_tables))))
        for name in sorted(set(our_tables) & set(names)):
            t = our_tables[name]
            # mdb-count prints the row count stored in the table definition (often stale);
            # the live rows are compared through mdb-export below.
            count = mdbtools_count(self.path, name)
            if count != t["rowCount"]:
                self.fail("mdbtools: table %r: mdb-count %d, our stored row count %d" % (
                    name, count, t["rowCount"]))
            head, rows = mdbtools_export(self.path, name)
            if len(rows) != len(t["rows"]):
                self.fail("mdbtools: table %r: mdb-export gives %d rows, we read %d" % (
                    name, len(rows), len(t["rows"])))
            cols = [c["name"] for c in t["columns"]]
            if head != cols:
                self.fail("mdbtools: table %r: columns %s, ours %s" % (name, head, cols))
                continue
            types = [c["type"] for c in t["columns"]]
            theirs = collections.Counter(json.dumps(r, ensure_ascii=False) for r in rows)
            # Pair each of our rows with mdbtools' form; the 1899-12-30 date choice
            # needs mdbtools' cell, so rows that differ are retried with it.
            mine = collections.Counter()
            for row in t["rows"]:
                key = json.dumps([self.as_mdbtools(v, ty, None) for v, ty in zip(row, types)],
                                 ensure_ascii=False)
                if key not in theirs:
                    alt = json.dumps([self.as_mdbtools(v, ty, "1900-01-00 00:00:00" if ty == "datetime" else None)
                                      for v, ty in zip(row, types)], ensure_ascii=False)
                    key = alt if alt in theirs else key
                mine[key] += 1
            self.report_rows("mdbtools", name, mine, theirs)

    # our indexes -----------------------------------------------------

    def check_indexes(self, ours):
        tables = {t["name"]: t for t in ours["tables"]}
        for entry in ours["indexes"]:
            name = entry["table"]
            if entry.get("error"):
                self.fail("indexes of %r: %s" % (name, entry["error"]))
                continue
            rows = tables[name]["rows"]
            pointers = [tuple(p) for p in entry["rowPointers"]]
            if len(set(pointers)) != len(pointers) or len(pointers) != len(rows):
                self.fail("table %r: row pointers are not one per row" % name)
                continue
            row_of = dict(zip(pointers, rows))
            column_index = {c["name"]: i for i, c in enumerate(tables[name]["columns"])}
            for ri in entry["realIndexes"]:
                label = "table %r real index %d" % (name, ri["number"])
                if ri.get("error"):
                    self.fail("%s: %s" % (label, ri["error"]))
                    continue
                keys = [bytes.fromhex(e[0]) for e in ri["entries"]]
                targets = [(e[1], e[2]) for e in ri["entries"]]
                unordered = sum(1 for x, y in zip(keys, keys[1:]) if y < x)
                if unordered:
                    self.fail("%s: %d entries out of ascending key order" % (label, unordered))
                if len(set(targets)) != len(targets):
                    self.fail("%s: %d entries point at a row already indexed" % (
                        label, len(targets) - len(set(targets))))
                stray = [p for p in targets if p not in row_of]
                if stray:
                    self.fail("%s: %d entries point at no live row, e.g. %s" % (label, len(stray), stray[:3]))
                left_out = set(pointers) - set(targets)
                key_cols = [column_index.get(c["name"]) for c in ri["columns"]]
                if ri["ignoreNulls"] and None not in key_cols:
                    left_out = {p for p in left_out
                                if not all(row_of[p][i] is None for i in key_cols)}
                # Rows beyond the stored row count come from a write that never finished
                # (they share one time stamp in the one corpus file that has them); the
                # indexes may lack them, as many as the count is short and no more.
                unfinished = len(rows) - tables[name]["rowCount"]
                if left_out and len(left_out) <= unfinished:
                    self.limits_used["file/unfinished-insert"] += len(left_out)
                    left_out = set()
                if left_out:
                    self.fail("%s: %d live rows have no entry, e.g. %s" % (
                        label, len(left_out), sorted(left_out)[:3]))


def check_file(args, entry):
    fc = FileCheck(entry, args.shared)
    rc, out, err = dump_ours(args.jet_dump, fc.path)
    if entry["expectation"] == "reject":
        kind, code = refusal_for(entry["why"])
        if rc != code or ("[%s]" % kind) not in err:
            fc.fail("expected refusal [%s] with exit %d, got exit %d: %s" % (kind, code, rc, err.strip()[:300]))
        return fc
    if rc != 0:
        fc.fail("jet-dump failed (exit %d): %s" % (rc, err.strip()[:600]))
        return fc
    ours = json.loads(out.decode("utf-8"))
    for step in (lambda: check_stringify_form(out),
                 lambda: fc.compare_mdbreader(ours, dump_mdbreader(args.shared, fc.path)),
                 lambda: fc.compare_mdbtools(ours),
                 lambda: fc.check_indexes(ours)):
        try:
            step()
        except Failure as e:
            fc.fail(str(e))
    return fc


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--jet-dump", required=True)
    ap.add_argument("--shared", required=True)
    ap.add_argument("--shard", type=int, default=0)
    ap.add_argument("--shards", type=int, default=1)
    ap.add_argument("--mdb-reader-dir", default="",
                    help="the mdb-reader package folder when MDB_READER_DIR is not set")
    ap.add_argument("files", nargs="*", help="corpus-relative paths (default: every file of expect.tsv)")
    args = ap.parse_args()

    missing = [t for t in ("node", "mdb-tables", "mdb-export", "mdb-count") if shutil.which(t) is None]
    reader_dir = os.environ.get("MDB_READER_DIR") or args.mdb_reader_dir
    os.environ["MDB_READER_DIR"] = reader_dir
    if not os.path.isfile(os.path.join(reader_dir, "package.json")):
        missing.append("mdb-reader (MDB_READER_DIR=%r)" % reader_dir)
    if missing:
        print("FAIL  the independent readers are not installed (run scripts/setup.sh): " + ", ".join(missing))
        return 1

    entries = read_expectations(args.shared)
    if args.files:
        wanted = set(args.files)
        entries = [e for e in entries if e["file"] in wanted]
        if len(entries) != len(wanted):
            print("FAIL  not in expect.tsv: %s" % sorted(wanted - {e["file"] for e in entries}))
            return 1
    else:
        entries = [e for i, e in enumerate(entries) if i % args.shards == args.shard]

    failed = 0
    limits = collections.Counter()
    for entry in entries:
        try:
            fc = check_file(args, entry)
        except (Failure, subprocess.TimeoutExpired, OSError, ValueError) as e:
            print("FAIL  %s\n      %s" % (entry["file"], e))
            failed += 1
            continue
        limits.update(fc.limits_used)
        notes = "".join("; %s x%d" % kv for kv in sorted(fc.limits_used.items()))
        if fc.problems:
            failed += 1
            print("FAIL  %s\n      %s" % (entry["file"], "\n      ".join(fc.problems)))
        else:
            print("ok    %s (%s)%s" % (entry["file"], entry["expectation"], notes))
    for name, n in sorted(limits.items()):
        print("known reader limit %s applied to %d values: %s" % (name, n, KNOWN_LIMITS[name]))
    print("%d of %d files disagree" % (failed, len(entries)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
