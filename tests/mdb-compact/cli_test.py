#!/usr/bin/env python3
"""mdb-compact's command line as users and scripts meet it (see README.md).

usage: cli_test.py --mdb-compact EXE --dump JET_DUMP --shim libfaultfs.so
                   [--preload-first LIBASAN] --shared DIR
Prints each failed check; exit status 1 when any failed.
"""
import argparse
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

TEMP_NAME = "EFTemp.~mdb"
SAMPLE = "jackcess/V1997/testV1997.mdb"
# A General-order database with an ideograph ("漢") in an indexed column
# whose Chinese PRC key the engine does not know.
UNKNOWN_KEYS = "jackcess/V2003/testUnicodeCompV2003.mdb"
TIMEOUT = 300
PASSWORD = "cn/lccy07+integrating/data__data.mdb"
ACE = "jackcess/empty2016.accdb"
# Damaged in place: a data page of tBillDetail zeroed (see tests/compaction).
DAMAGEABLE, DAMAGED_PAGE = "cn/1eez+clothingSale/data__shopdata.asp", 106

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


class Tool:
    def __init__(self, args):
        self.exe = args.mdb_compact
        self.dump = args.dump
        self.preload = ":".join(p for p in (args.preload_first, args.shim) if p)
        self.corpus = os.path.join(args.shared, "corpus")

    def env(self, hold=None, watched=None):
        env = dict(os.environ)
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":exitcode=86:detect_leaks=0"
        env["UBSAN_OPTIONS"] = env.get("UBSAN_OPTIONS", "") + ":exitcode=86:halt_on_error=1"
        if hold:
            env.update({"LD_PRELOAD": self.preload, "FAULTFS_DIR": watched, "FAULTFS_HOLD": hold.point,
                        "FAULTFS_HOLD_READY": hold.ready, "FAULTFS_HOLD_RELEASE": hold.release})
        return env

    def run(self, *args, cwd=None):
        p = subprocess.run([self.exe, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=TIMEOUT,
                           cwd=cwd, env=self.env())
        return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")

    def start(self, args, hold, watched, stderr=subprocess.PIPE):
        return subprocess.Popen([self.exe, *args], stdout=subprocess.PIPE, stderr=stderr,
                                env=self.env(hold, watched))


class Hold:
    """Makes a run stop before an operation in a folder until released."""

    def __init__(self, point="write:1"):
        self.control = tempfile.mkdtemp(prefix="hold-")
        self.point = point
        self.ready = os.path.join(self.control, "ready")
        self.release = os.path.join(self.control, "release")
        os.mkfifo(self.release)

    def wait_until_reached(self, process):
        deadline = time.monotonic() + TIMEOUT
        while not os.path.exists(self.ready):
            if process.poll() is not None or time.monotonic() > deadline:
                return False
            time.sleep(0.01)
        return True

    def let_go(self):
        fd = os.open(self.release, os.O_WRONLY)
        os.write(fd, b"x")
        os.close(fd)

    def remove(self):
        shutil.rmtree(self.control, ignore_errors=True)


def copy_database(source, folder, name="shop.mdb"):
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name)
    shutil.copyfile(source, path)
    return path


def read(path):
    with open(path, "rb") as f:
        return f.read()


def size_text(size):
    """A size as file managers show it, in powers of 1024."""
    if size < 1024:
        return f"{size} B"
    value, units = size / 1024, ["KB", "MB", "GB", "TB"]
    while round(value, 1) >= 1024 and len(units) > 1:
        value, units = value / 1024, units[1:]
    return f"{value:.1f} {units[0]}"


def success(path, before, shown=None):
    """The line of a success: the file once (as given), its size before and after."""
    return f"{shown or path}: 压缩成功! {size_text(before)} → {size_text(os.path.getsize(path))}\n"


def test_options(tool, sample, scratch):
    for args in (["--help"], ["-h"], ["x.mdb", "--help"]):
        code, out, err = tool.run(*args)
        check(code == 0 and out.startswith("用法: mdb-compact") and "--general-sort" in out and "--recursive" in out
              and "130" in out
              and not err, f"{args}: exit {code}, stdout {out[:60]!r}, stderr {err[:60]!r}")
    for args in (["--version"], ["-V"]):
        code, out, err = tool.run(*args)
        check(code == 0 and out.startswith("mdb-compact (access-compact) ") and "MIT" in out and not err,
              f"{args}: exit {code}, stdout {out[:60]!r}, stderr {err[:60]!r}")
    for args, says in ((["--bogus", sample], "--bogus"), (["-x", sample], "-x"), ([], "缺少"),
                       (["--general-sort"], "缺少")):
        code, out, err = tool.run(*args)
        check(code == 2 and not out and "用法: mdb-compact" in err and says in err and "--help" in err,
              f"usage error {args}: exit {code}, stdout {out[:60]!r}, stderr {err[:120]!r}")
    check(read(sample) == read(os.path.join(tool.corpus, SAMPLE)), "a usage error touched the file")

    # "--" ends the options: a database may be named like one.
    folder = os.path.join(scratch, "dashes")
    dashed = copy_database(sample, folder, "--general-sort")
    code, out, err = tool.run("--", "--general-sort", cwd=folder)
    check(code == 0 and out == success(dashed, len(read(sample)), "--general-sort")
          and read(dashed) != read(sample),
          f"-- --general-sort: exit {code}, stdout {out!r}, stderr {err[:200]!r}")


def test_failure_among_others(tool, sample, scratch):
    good = copy_database(sample, os.path.join(scratch, "mixed"))
    missing = os.path.join(scratch, "mixed", "absent.mdb")
    code, out, err = tool.run(missing, good)
    check(code == 1, f"one failure of two: exit {code}")
    check(out == success(good, len(read(sample))), f"one failure of two: stdout {out!r}")
    # The reason names the file itself: no prefix repeats it.
    check(err.startswith("无法打开文件“") and err.count(missing) == 1 and "不存在" in err and err.count("\n") == 1,
          f"one failure of two: stderr {err!r}")


def test_lines_reach_a_pipe_at_once(tool, sample, scratch):
    first = copy_database(sample, os.path.join(scratch, "pipe-first"))
    held_folder = os.path.join(scratch, "pipe-second")
    second = copy_database(sample, held_folder)
    hold = Hold()
    process = tool.start([first, second], hold, held_folder)
    try:
        if not check(hold.wait_until_reached(process), "pipe: the second compaction never started"):
            return
        # The first file's line is due now, while the second is still held.
        ready, _, _ = select.select([process.stdout], [], [], TIMEOUT)
        line = os.read(process.stdout.fileno(), 4096).decode() if ready else ""
        check(line == success(first, len(read(sample))), f"pipe: the first result was not written at once: {line!r}")
    finally:
        hold.let_go()
        out, err = process.communicate(timeout=TIMEOUT)
        hold.remove()
    check(process.returncode == 0 and out.decode() == success(second, len(read(sample))),
          f"pipe: exit {process.returncode}, rest {out!r}, stderr {err[:200]!r}")
    check(b"\r" not in err and b"%" not in err, f"pipe: a progress line on a non-terminal stderr: {err[:200]!r}")


def run_held_for(tool, database, seconds, stderr):
    """A compaction held at its first write for `seconds`, so it runs longer than that."""
    hold = Hold()
    process = tool.start([database], hold, os.path.dirname(database), stderr=stderr)
    reached = hold.wait_until_reached(process)
    if reached:
        time.sleep(seconds)
        hold.let_go()
    return process, hold, reached


def test_progress_only_on_a_terminal(tool, sample, scratch):
    database = copy_database(sample, os.path.join(scratch, "quiet"))
    process, hold, reached = run_held_for(tool, database, 1.5, subprocess.PIPE)
    out, err = process.communicate(timeout=TIMEOUT)
    hold.remove()
    check(reached and process.returncode == 0 and err == b"",
          f"non-terminal stderr: exit {process.returncode}, stderr {err[:200]!r}")

    database = copy_database(sample, os.path.join(scratch, "terminal"))
    master, slave = pty.openpty()
    process, hold, reached = run_held_for(tool, database, 1.5, slave)
    os.close(slave)
    shown = bytearray()
    reader = threading.Thread(target=lambda: drain(master, shown))
    reader.start()
    out, _ = process.communicate(timeout=TIMEOUT)
    reader.join(TIMEOUT)
    os.close(master)
    hold.remove()
    text = shown.decode("utf-8", "replace")
    check(reached and process.returncode == 0 and out.decode() == success(database, len(read(sample))),
          f"terminal: exit {process.returncode}, stdout {out!r}")
    drawn = [part for part in text.split("\r") if part.startswith(f"{database}: ")]
    check(drawn and all(part.rstrip("\x1b[K").rstrip().endswith("%") for part in drawn)
          and any(phase in text for phase in ("读取", "写入", "校验")),
          f"terminal: no progress line redrawn in place: {text[:300]!r}")
    check(text.endswith("\r\x1b[K"), f"terminal: the progress line was not wiped at the end: {text[-40:]!r}")


def drain(fd, into):
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            return
        if not chunk:
            return
        into.extend(chunk)


def test_stop_signals(tool, sample, scratch):
    for number, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
        folder = os.path.join(scratch, f"stop-{number}")
        database = copy_database(sample, folder)
        later = copy_database(sample, os.path.join(scratch, f"stop-{number}-later"))
        hold = Hold()
        process = tool.start([database, later], hold, folder)
        reached = hold.wait_until_reached(process)
        if reached:
            check(os.path.exists(os.path.join(folder, TEMP_NAME)), f"signal {number}: no copy being written")
            process.send_signal(number)
            hold.let_go()
        out, err = process.communicate(timeout=TIMEOUT)
        hold.remove()
        err = err.decode("utf-8", "replace")
        label = f"signal {int(number)}"
        check(reached and process.returncode == status,
              f"{label}: exit {process.returncode} (want {status}), stderr {err[:200]!r}")
        check(read(database) == read(sample), f"{label}: the database changed")
        check(os.listdir(folder) == ["shop.mdb"], f"{label}: left {sorted(os.listdir(folder))}")
        check(out == b"" and err.startswith(f"{database}: ") and "中断" in err and later not in err,
              f"{label}: stdout {out!r}, stderr {err[:200]!r}")
        check(read(later) == read(sample), f"{label}: the next file was started after the stop")


def test_general_sort(tool, scratch):
    source = os.path.join(tool.corpus, UNKNOWN_KEYS)
    if not os.path.isfile(source):
        check(False, f"corpus file {source} is missing")
        return
    database = copy_database(source, os.path.join(scratch, "general"))
    code, out, err = tool.run(database)
    check(code == 1 and "索引键未知" in err and "--general-sort" in err,
          f"unknown ideograph key: exit {code}, stderr {err[:300]!r}")
    check(read(database) == read(source), "the refused database changed")
    code, out, err = tool.run("--general-sort", database)
    check(code == 0 and out == success(database, len(read(source))), f"--general-sort: exit {code}, stderr {err[:300]!r}")
    dumped = subprocess.run([tool.dump, "--no-rows", database], stdout=subprocess.PIPE, timeout=TIMEOUT)
    check(dumped.returncode == 0 and b'"sortOrder":{"lcid":1033' in dumped.stdout,
          f"--general-sort: the result is not in the General sort order: {dumped.stdout[:300]!r}")


def test_recursive(tool, sample, scratch):
    """-r: every Jet database under a folder by its header, nothing else."""
    site = os.path.join(scratch, "site")
    jet3 = copy_database(sample, site, "bbs.asp")
    jet4 = copy_database(os.path.join(tool.corpus, "jackcess/V2000/testV2000.mdb"), os.path.join(site, "data"), "shop.asa1")
    damaged = copy_database(os.path.join(tool.corpus, DAMAGEABLE), os.path.join(site, "data"), "old.mdb")
    with open(damaged, "r+b") as f:
        f.seek(DAMAGED_PAGE * 4096)
        f.write(bytes(4096))
    ace = copy_database(os.path.join(tool.corpus, ACE), os.path.join(site, "new"), "n.mdb")
    locked = copy_database(os.path.join(tool.corpus, PASSWORD), os.path.join(site, "new"), "p.dat")
    # Left alone: a text file, a leftover temporary copy (a Jet file by its
    # header), links to a database and to a folder outside the tree.
    untouched = {}
    text = os.path.join(site, "readme.mdb")
    with open(text, "w") as f:
        f.write("not a database\n")
    leftover = copy_database(sample, os.path.join(site, "tmp"), TEMP_NAME)
    outside = copy_database(sample, os.path.join(scratch, "outside"), "o.mdb")
    os.symlink(outside, os.path.join(site, "link.mdb"))
    os.symlink(os.path.dirname(outside), os.path.join(site, "linked-folder"))
    for path in (text, leftover, outside, ace, locked):
        untouched[path] = read(path)
    sizes = {path: len(read(path)) for path in (jet3, jet4)}
    damaged_bytes = read(damaged)

    code, out, err = tool.run("-r", site)
    check(code == 1, f"-r: exit {code} (ACE and password files are failures)")
    lines = out.splitlines(keepends=True)
    check(success(jet3, sizes[jet3]) in lines and success(jet4, sizes[jet4]) in lines,
          f"-r: successes not reported with their sizes: {out!r}")
    check(f"数据库“{damaged}”已损坏" in out and read(damaged) != damaged_bytes,
          f"-r: the damaged database was not repaired: {out!r}")
    backup = os.path.join(site, "data", "old_Backup.mdb")
    check(os.path.isfile(backup) and read(backup) == damaged_bytes and backup not in err and
          out.count(backup) == 1, f"-r: the run's own backup was compacted or not kept: {out!r} {err!r}")
    check(out.endswith(f"“{site}”中有 5 个数据库：2 个已压缩，1 个已修复，2 个未能压缩。\n"),
          f"-r: no one-line count at the end: {out[-200:]!r}")
    err_lines = err.splitlines()
    check(len(err_lines) == 2 and any(ace in l and "ACE" in l for l in err_lines)
          and any(locked in l and "密码" in l for l in err_lines),
          f"-r: the ACE and password files are not refused with their reasons: {err!r}")
    for path, before in untouched.items():
        check(read(path) == before, f"-r: {path} was changed")
    check(os.path.islink(os.path.join(site, "link.mdb")), "-r: a link was replaced")

    # Without -r a folder is refused like any file that is no database; a
    # folder with no database in it is counted as such.
    code, out, err = tool.run(os.path.join(site, "tmp"))
    check(code == 1 and not out and err.count(os.path.join(site, "tmp")) == 1,
          f"folder without -r: exit {code}, stdout {out!r}, stderr {err!r}")
    empty = os.path.join(scratch, "empty-site")
    os.makedirs(empty)
    code, out, err = tool.run("--recursive", empty)
    check(code == 0 and out == f"“{empty}”中没有找到 Jet 数据库。\n" and not err,
          f"-r on a folder without databases: exit {code}, stdout {out!r}, stderr {err!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mdb-compact", required=True)
    parser.add_argument("--dump", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--preload-first", default="")
    parser.add_argument("--shared", required=True)
    args = parser.parse_args()
    tool = Tool(args)
    source = os.path.join(tool.corpus, SAMPLE)
    if not os.path.isfile(source):
        print(f"FAIL  corpus file {source} is missing")
        return 1
    scratch = tempfile.mkdtemp(prefix="mdb-compact-cli-")
    try:
        sample = copy_database(source, os.path.join(scratch, "sample"))
        for test in (test_options, test_failure_among_others, test_lines_reach_a_pipe_at_once,
                     test_progress_only_on_a_terminal, test_stop_signals, test_recursive):
            before = len(failures)
            test(tool, sample, scratch)
            print(f"{'FAIL' if len(failures) > before else 'ok  '}  {test.__name__}")
        before = len(failures)
        test_general_sort(tool, scratch)
        print(f"{'FAIL' if len(failures) > before else 'ok  '}  test_general_sort")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for f in failures:
        print("FAIL  " + f)
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
