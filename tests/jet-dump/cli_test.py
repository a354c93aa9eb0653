#!/usr/bin/env python3
"""jet-dump's command line: usage errors, one exit status and [Kind] per
refusal, the options' effect on a real corpus file, and --check's report.

usage: cli_test.py JET_DUMP SHARED_DIR
"""
import json
import os
import subprocess
import sys
import tempfile

exe, shared = sys.argv[1], sys.argv[2]
sample = os.path.join(shared, "corpus", "jackcess", "V2000", "testV2000.mdb")
failures = []


def run(*args, cwd=None):
    p = subprocess.run([exe, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120, cwd=cwd)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def expect(label, args, code, stderr_part):
    rc, out, err = run(*args)
    if rc != code or stderr_part not in err:
        failures.append("%s: exit %d (want %d), stderr %r (want %r)" % (label, rc, code, err[:200], stderr_part))
    elif code != 0 and out.strip():
        failures.append("%s: failed run still wrote to stdout: %r" % (label, out[:100]))


with tempfile.TemporaryDirectory() as tmp:
    def make(name, data):
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    with open(sample, "rb") as f:
        real = f.read()
    junk = bytes((i * 73 + 11) % 256 for i in range(4096))
    cases = [
        ("no file", [], 2, "用法:"),
        ("two files", [sample, sample], 2, "用法:"),
        ("unknown option", ["--bogus", sample], 2, "用法:"),
        ("missing file", [os.path.join(tmp, "absent.mdb")], 3, "[Io]"),
        ("a folder", [tmp], 3, "[Io]"),
        ("empty file", [make("empty.mdb", b"")], 4, "[NotJet]"),
        ("not a database", [make("junk.mdb", junk)], 4, "[NotJet]"),
        ("header cut short", [make("short.mdb", real[:100])], 7, "[Damaged]"),
        ("catalog pages missing", [make("cut.mdb", real[:8192])], 7, "[Damaged]"),
        ("no count of findings", ["--check", "--max-findings=", sample], 2, "--max-findings="),
        ("zero findings", ["--check", "--max-findings=0", sample], 2, "--max-findings="),
        ("findings not a number", ["--check", "--max-findings=ten", sample], 2, "--max-findings="),
        ("findings with a tail", ["--check", "--max-findings=5x", sample], 2, "--max-findings="),
    ]
    for label, args, code, part in cases:
        expect(label, args, code, part)

    # GNU conventions: --help and --version on stdout with 0, wherever they
    # stand; "--" ends the options, so a file may be named like one.
    for args, part in ((["--help"], "用法: jet-dump"), ([sample, "-h"], "退出状态"),
                       (["--version"], "jet-dump (access-compact) ")):
        rc, out, err = run(*args)
        text = out.decode("utf-8", "replace")
        if rc != 0 or part not in text or err:
            failures.append("%s: exit %d, stdout %r, stderr %r" % (args, rc, text[:80], err[:80]))
    dashed = make("--system", real)
    rc, out, err = run("--", "--system", cwd=tmp)
    if rc != 0 or json.loads(out)["file"] != dashed:
        failures.append("-- --system: exit %d, not read as a file: %s" % (rc, err[:200]))
    expect("-- then two files", ["--", dashed, dashed], 2, "用法:")

# Options on a readable file: --no-rows drops rows and index entries only,
# --system adds the catalog tables flagged as system.
dumps = {}
for opts in ([], ["--no-rows"], ["--system"]):
    rc, out, err = run(sample, *opts)
    if rc != 0:
        failures.append("%s %s: exit %d: %s" % (sample, opts, rc, err[:200]))
        continue
    dumps[tuple(opts)] = json.loads(out)
if len(dumps) == 3:
    full, bare, system = dumps[()], dumps[("--no-rows",)], dumps[("--system",)]
    user = [t["name"] for t in full["tables"]]
    if any(t["system"] for t in full["tables"]) or not user:
        failures.append("default dump: expected user tables only, got %s" % user)
    if any("rows" in t for t in bare["tables"]) or any(
            "entries" in ri for ix in bare["indexes"] for ri in ix["realIndexes"]):
        failures.append("--no-rows still wrote rows or index entries")
    if [dict(t, rows=None) for t in bare["tables"]] != [dict(t, rows=None) for t in full["tables"]]:
        failures.append("--no-rows changed the table definitions")
    sys_names = {t["name"] for t in system["tables"] if t["system"]}
    if "MSysObjects" not in sys_names or [t["name"] for t in system["tables"] if not t["system"]] != user:
        failures.append("--system: system tables %s, user tables changed" % sorted(sys_names))
    if full["file"] != os.path.abspath(sample):
        failures.append("file member %r is not the absolute path" % full["file"])

# --check: a sound file is clean (exit 0), a damaged one lists its findings
# (kind, table, page) and exits 7; a file that is no database is one finding.
clean = os.path.join(shared, "corpus", "cn", "oudream+wwwroot", "100asp__91__BBS.MDB")
rc, out, err = run("--check", clean)
if rc != 0 or "完整性检查通过".encode() not in out:
    failures.append("--check on a sound file: exit %d: %r" % (rc, out[-200:]))
# A sound file in which Access left pages nobody owns (released, zero-filled)
# is still clean: the pages are notices, the exit is 0.
leaky = os.path.join(shared, "corpus", "cn", "d16ug-a1l+web_study", "code__第十一章__allow__user.mdb")
rc, out, err = run("--check", leaky)
notices = [l for l in out.decode("utf-8", "replace").splitlines() if l.startswith("notice:page-unowned\t")]
if rc != 0 or not notices or "完整性检查通过".encode() not in out:
    failures.append("--check on a file with pages nobody owns: exit %d, %d notices: %r" % (rc, len(notices), out[-300:]))
with tempfile.TemporaryDirectory() as tmp:
    with open(clean, "rb") as f:
        data = bytearray(f.read())
    page = next(p for p in range(1, len(data) // 4096)
                if data[p * 4096] == 1 and data[p * 4096 + 4:p * 4096 + 8] != b"LVAL"
                and int.from_bytes(data[p * 4096 + 4:p * 4096 + 8], "little") > 5)
    data[page * 4096:(page + 1) * 4096] = bytes(4096)
    damaged = os.path.join(tmp, "damaged.mdb")
    with open(damaged, "wb") as f:
        f.write(data)
    rc, out, err = run("--check", damaged)
    lines = out.decode("utf-8", "replace").splitlines()
    if rc != 7 or not any(l.startswith("page-not-data\t") and "\tpage=%d\t" % page in l for l in lines):
        failures.append("--check on a zeroed page %d: exit %d: %r" % (page, rc, lines[:4]))
    # One line per finding, each with its words; no row field for a finding
    # about no row; the report ends saying what repairs the file.
    findings = [l for l in lines if "\tpage=" in l and not l.startswith("notice:")]
    noticed = [l for l in lines if l.startswith("notice:")]
    if any("row=-1" in l or len(l.split("\t")[-1]) < 2 or "=" in l.split("\t")[-1] for l in findings):
        failures.append("--check findings not one full line each: %r" % findings[:3])
    if len(lines) != len(findings) + len(noticed) + 2 or "mdb-compact" not in lines[-1] or "发现 %d 个问题" % len(findings) not in lines[-2]:
        failures.append("--check report does not close with the count and the repair: %r" % lines[-3:])
    # A file that is no Jet database is refused as plain jet-dump refuses it.
    for name, data, code, kind in (("junk.mdb", bytes(8192), 4, "[NotJet]"),
                                   ("ace.accdb", b"\0\x01\0\0Standard ACE DB\0\x02" + bytes(4096), 5, "[AceFormat]")):
        path = os.path.join(tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        rc, out, err = run("--check", path)
        if rc != code or kind not in err or out:
            failures.append("--check on %s: exit %d (want %d), stderr %r, stdout %r" % (name, rc, code, err[:200], out[:100]))

    # What is printed is capped (100 findings unless told), the rest counted
    # on one line; the summary still counts every finding. The fullest data
    # page of a table with several indexes gives some 260 findings zeroed.
    with open(os.path.join(shared, "corpus", "cn", "1eez+clothingSale", "data__shopdata.asp"), "rb") as f:
        shop = bytearray(f.read())
    fullest = max((p for p in range(1, len(shop) // 4096)
                   if shop[p * 4096] == 1 and shop[p * 4096 + 4:p * 4096 + 8] != b"LVAL"
                   and int.from_bytes(shop[p * 4096 + 4:p * 4096 + 8], "little") > 5),
                  key=lambda p: int.from_bytes(shop[p * 4096 + 12:p * 4096 + 14], "little"))
    shop[fullest * 4096:(fullest + 1) * 4096] = bytes(4096)
    many = os.path.join(tmp, "many.mdb")
    with open(many, "wb") as f:
        f.write(shop)

    def finding_lines(text):
        return [l for l in text.splitlines() if "\ttable=" in l and not l.startswith("notice:")]

    rc, out, err = run("--check", "--max-findings=100000", many)
    total = len(finding_lines(out.decode("utf-8", "replace")))
    if total <= 100:
        failures.append("zeroed page %d gave only %d findings: the default cap is not exercised" % (fullest, total))
    for cap_args, cap in (([], 100), (["--max-findings=3"], 3), (["--max-findings=%d" % total], total)):
        rc, out, err = run("--check", *cap_args, many)
        capped = out.decode("utf-8", "replace").splitlines()
        shown = len(finding_lines(out.decode("utf-8", "replace")))
        more = [l for l in capped if l.startswith("... ")]
        want_more = ["... 另有 %d 条未显示（--max-findings=N 显示更多）" % (total - cap)] if total > cap else []
        if rc != 7 or shown != min(cap, total) or more != want_more or "发现 %d 个问题" % total not in capped[-2]:
            failures.append("--check %s on %d findings: exit %d, %d shown, %r, last lines %r"
                            % (cap_args, total, rc, shown, more, capped[-2:]))

# System errors are told in the user's words, not the C library's English.
rc, out, err = run(os.path.join(shared, "no-such-folder", "nothere.mdb"))
if rc != 3 or "文件或文件夹不存在" not in err or "No such file" in err:
    failures.append("a missing file: exit %d, stderr %r" % (rc, err[:200]))

for f in failures:
    print("FAIL  " + f)
print("%d failure(s)" % len(failures))
sys.exit(1 if failures else 0)
