#!/usr/bin/env python3
"""Crash, I/O-fault, hostile-folder, lock and permission checks of the in-place
compaction, run against a compaction program (`PROGRAM FILE`, exit 0 when the
database was replaced, 1 when it was refused) through the faultfs shim.

Every suite checks one promise: whatever happens, the database path holds the
untouched original or the complete compacted file, nothing the program did
not create itself is touched, and the next run succeeds.

  reliability.py SUITE --program P --dump JET_DUMP --shim libfaultfs.so
                 [--preload-first LIBASAN] --file DB.mdb

Suites: crash, faults, hostile, locks, permissions, fulldisk. Each prints what
it tried (kill points, faults injected) and exits 1 on the first broken
promise, 77 when the machine cannot run it (ctest treats that as skipped).
"""
import argparse
import concurrent.futures
import errno
import fcntl
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

TEMP_NAME = "EFTemp.~mdb"
STALE_COPY = b"left by an earlier run"
SKIP = 77


class Broken(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise Broken(what)


class Runner:
    def __init__(self, args):
        self.program = args.program
        self.dump = args.dump
        self.preload = ":".join(p for p in (args.preload_first, args.shim) if p)
        self.source = args.file
        with open(args.file, "rb") as f:
            self.original = f.read()
        self.reference = None  # the compacted bytes of a clean run
        self.reference_dump = None

    def env(self, folder, controls):
        env = dict(os.environ)
        env["LD_PRELOAD"] = self.preload
        env["FAULTFS_DIR"] = folder
        # A sanitizer report must not pass for an ordinary refusal (exit 1).
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":exitcode=86:detect_leaks=0"
        env["UBSAN_OPTIONS"] = env.get("UBSAN_OPTIONS", "") + ":exitcode=86:halt_on_error=1"
        env.update(controls)
        return env

    def run(self, database, controls=None, user=None, wait=True):
        folder = os.path.dirname(database)
        kwargs = dict(env=self.env(folder, controls or {}), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if user is not None:
            kwargs["preexec_fn"] = lambda: (os.setgid(user), os.setuid(user))
        process = subprocess.Popen([self.program, database], **kwargs)
        if not wait:
            return process
        out, err = process.communicate(timeout=300)
        return process.returncode, out.decode(errors="replace"), err.decode(errors="replace")

    def dump_of(self, path):
        result = subprocess.run([self.dump, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)
        return result.returncode, result.stdout

    def fresh_folder(self, parent, name="shop.mdb", mode=0o644):
        folder = tempfile.mkdtemp(prefix="rel-", dir=parent)
        database = os.path.join(folder, name)
        with open(database, "wb") as f:
            f.write(self.original)
        os.chmod(database, mode)
        return folder, database

    def learn_reference(self, parent):
        """A clean run: its output and the operations it made, in order."""
        folder, database = self.fresh_folder(parent)
        log = os.path.join(parent, "operations.log")
        code, _, err = self.run(database, {"FAULTFS_LOG": log})
        expect(code == 0, f"a clean compaction failed ({code}): {err}")
        with open(database, "rb") as f:
            self.reference = f.read()
        dump_code, self.reference_dump = self.dump_of(database)
        expect(dump_code == 0, "the compacted file does not pass the reader's checks")
        expect(not os.path.lexists(os.path.join(folder, TEMP_NAME)), "a clean run left its temporary file")
        operations = []
        with open(log) as f:
            for line in f:
                seq, kind, size, path = line.rstrip("\n").split(" ", 3)
                operations.append((int(seq), kind, int(size), path))
        os.unlink(log)
        shutil.rmtree(folder)
        return operations

    def read(self, path):
        with open(path, "rb") as f:
            return f.read()

    def is_good_database(self, path):
        data = self.read(path)
        if data == self.original or data == self.reference:
            return True
        code, dumped = self.dump_of(path)
        return code == 0 and dumped == self.reference_dump

    def check_next_run_succeeds(self, database, context):
        code, _, err = self.run(database)
        expect(code == 0, f"{context}: the next run failed ({code}): {err}")
        expect(self.is_good_database(database), f"{context}: the next run left a bad database")
        expect(not os.path.lexists(os.path.join(os.path.dirname(database), TEMP_NAME)),
               f"{context}: the next run left its temporary file")


def check_crashed_folder(runner, folder, database, context):
    expect(os.path.isfile(database), f"{context}: the database path is gone")
    data = runner.read(database)
    expect(data == runner.original or data == runner.reference,
           f"{context}: the database path holds neither the original nor the compacted file")
    temporary = os.path.join(folder, TEMP_NAME)
    if os.path.lexists(temporary):
        info = os.lstat(temporary)
        expect(stat.S_ISREG(info.st_mode), f"{context}: the temporary name is not a regular file")
        # Until the copy is complete and takes the database's attributes it is the owner's alone.
        left = runner.read(temporary)
        complete = left == runner.reference or left == STALE_COPY
        expect(complete or info.st_mode & 0o077 == 0,
               f"{context}: a partial temporary file is readable by others ({oct(info.st_mode)})")
    extra = set(os.listdir(folder)) - {os.path.basename(database), TEMP_NAME}
    expect(not extra, f"{context}: unexpected files left: {sorted(extra)}")


def suite_crash(runner, scratch):
    operations = runner.learn_reference(scratch)
    total_bytes = sum(size for _, kind, size, _ in operations if kind == "write")
    total_ops = len(operations)
    # Half the points by bytes written, half by operation count, spread evenly.
    by_bytes = sorted({total_bytes * i // 40 for i in range(40)} | {1, total_bytes - 1})
    by_ops = sorted(set(range(1, total_ops + 1)) if total_ops <= 40
                    else {1 + (total_ops - 1) * i // 39 for i in range(40)})
    # A copy left by an earlier run adds its removal at the start; kill around it too.
    points = [("FAULTFS_KILL_AFTER_BYTES", str(b), False) for b in by_bytes if b >= 0] + \
             [("FAULTFS_KILL_AT", str(n), False) for n in by_ops] + \
             [("FAULTFS_KILL_AT", str(n), True) for n in (1, 2, 3)]

    def one(point):
        control, value, stale = point
        folder, database = runner.fresh_folder(scratch)
        if stale:
            with open(os.path.join(folder, TEMP_NAME), "wb") as f:
                f.write(STALE_COPY)
        context = f"kill {control}={value}" + (" (stale copy)" if stale else "")
        code, _, err = runner.run(database, {control: value})
        expect(code in (-signal.SIGKILL, 0, 1), f"{context}: ended with {code}: {err}")
        check_crashed_folder(runner, folder, database, context)
        runner.check_next_run_succeeds(database, context)
        shutil.rmtree(folder)
        return code == -signal.SIGKILL

    killed = run_all(one, points)
    expect(killed >= len(points) // 2, f"only {killed} of {len(points)} points stopped the run")
    print(f"kill points survived: {killed} killed runs of {len(points)} points "
          f"({total_bytes} bytes, {total_ops} operations)")


FAULT_ERRNOS = {
    "create": (errno.ENOSPC, errno.EIO, errno.EACCES),
    "write": (errno.ENOSPC, errno.EIO, errno.EACCES),
    "fsync": (errno.EIO, errno.ENOSPC),
    "close": (errno.EIO, errno.ENOSPC),
    "rename": (errno.EACCES, errno.EIO, errno.ENOSPC),
    "unlink": (errno.EACCES, errno.EIO),
    "chmod": (errno.EPERM, errno.EIO),
    "chown": (errno.EPERM, errno.EIO),
}


def suite_faults(runner, scratch):
    operations = runner.learn_reference(scratch)
    counts = {}
    for _, kind, _, _ in operations:
        counts[kind] = counts.get(kind, 0) + 1
    # A stale temporary file of an earlier run makes the cleanup's unlink happen.
    cases = []
    for stale in (False, True):
        plan = dict(counts)
        if stale:
            plan["unlink"] = plan.get("unlink", 0) + 1
        for kind, count in plan.items():
            for index in range(1, count + 1):
                for err in FAULT_ERRNOS[kind]:
                    cases.append((stale, kind, index, err))

    def one(case):
        stale, kind, index, err = case
        folder, database = runner.fresh_folder(scratch)
        temporary = os.path.join(folder, TEMP_NAME)
        if stale:
            with open(temporary, "wb") as f:
                f.write(STALE_COPY)
        context = f"{kind} #{index} fails with {errno.errorcode[err]}{' (stale copy)' if stale else ''}"
        code, _, message = runner.run(database, {"FAULTFS_FAIL": f"{kind}:{index}:{err}"})
        expect(code in (0, 1), f"{context}: ended with {code}: {message}")
        data = runner.read(database)
        if code == 0:
            # Only steps after the replacement may fail without failing the run.
            expect(data == runner.reference, f"{context}: reported success without replacing the database")
            expect(not os.path.lexists(temporary), f"{context}: success left the temporary file")
        else:
            expect(data == runner.original, f"{context}: the database changed although the run failed")
            expect(message.strip(), f"{context}: failed without a message")
            expect(os.path.basename(database) in message or TEMP_NAME in message,
                   f"{context}: the message names no file: {message}")
            if os.path.lexists(temporary):
                left = runner.read(temporary)
                # A stale copy that could not be removed is still the old one; a new copy
                # is left only complete, and the message says where it is.
                expect(left == STALE_COPY or (left == runner.reference and TEMP_NAME in message),
                       f"{context}: a partial temporary file was left behind")
        runner.check_next_run_succeeds(database, context)
        shutil.rmtree(folder)
        return code == 1

    failed = run_all(one, cases)
    print(f"faults injected: {len(cases)} ({failed} failed the run cleanly, "
          f"{len(cases) - failed} fell after the replacement); operations per run: {counts}")


def suite_hostile(runner, scratch):
    runner.learn_reference(scratch)
    outside = tempfile.mkdtemp(prefix="outside-", dir=scratch)
    victim = os.path.join(outside, "victim.mdb")
    victim_bytes = b"somebody else's file"

    def reset_outside():
        for name in os.listdir(outside):
            os.unlink(os.path.join(outside, name))
        with open(victim, "wb") as f:
            f.write(victim_bytes)
        os.chmod(victim, 0o644)

    def outside_untouched(context):
        expect(sorted(os.listdir(outside)) == ["victim.mdb"], f"{context}: a file appeared outside the folder")
        expect(runner.read(victim) == victim_bytes, f"{context}: the file outside the folder changed")
        expect(stat.S_IMODE(os.stat(victim).st_mode) == 0o644, f"{context}: the outside file's mode changed")

    missing = os.path.join(outside, "new.mdb")
    plants = [
        ("link to an outside file", lambda t: os.symlink(victim, t)),
        ("link to a missing outside file", lambda t: os.symlink(missing, t)),
        ("link to the folder outside", lambda t: os.symlink(outside, t)),
        ("folder", lambda t: (os.mkdir(t), open(os.path.join(t, "keep"), "wb").close())),
        ("regular stale file", lambda t: open(t, "wb").close()),
    ]
    checked = 0
    for label, plant in plants:
        for race in (None, victim, missing):
            if race is not None and label != "regular stale file":
                continue
            reset_outside()
            folder, database = runner.fresh_folder(scratch)
            temporary = os.path.join(folder, TEMP_NAME)
            plant(temporary)
            controls = {"FAULTFS_PLANT_LINK": race} if race else {}
            context = f"{label} as {TEMP_NAME}" + (f", link to {race} planted after its removal" if race else "")
            code, _, message = runner.run(database, controls)
            expect(code in (0, 1), f"{context}: ended with {code}: {message}")
            outside_untouched(context)
            data = runner.read(database)
            if code == 0:
                expect(data == runner.reference, f"{context}: success without the compacted file")
            else:
                expect(data == runner.original, f"{context}: the database changed although the run failed")
                expect(message.strip(), f"{context}: failed without a message")
            if label == "folder":
                expect(os.path.isfile(os.path.join(temporary, "keep")), f"{context}: the folder's content was removed")
            checked += 1
            shutil.rmtree(folder)

    # A database that is a link: the file it names is compacted, the link stays.
    reset_outside()
    real_folder, real = runner.fresh_folder(scratch, "real.mdb")
    link_folder = tempfile.mkdtemp(prefix="link-", dir=scratch)
    link = os.path.join(link_folder, "shop.mdb")
    os.symlink(real, link)
    code, _, message = runner.run(link)
    expect(code == 0, f"linked database: failed ({code}): {message}")
    expect(os.path.islink(link) and os.readlink(link) == real, "linked database: the link did not stay")
    expect(runner.read(real) == runner.reference, "linked database: the named file was not compacted")
    expect(sorted(os.listdir(real_folder)) == ["real.mdb"], "linked database: files left beside the named file")
    expect(os.listdir(link_folder) == ["shop.mdb"], "linked database: files left beside the link")
    checked += 1

    # The new file is the creator's alone while it is written.
    folder, database = runner.fresh_folder(scratch)
    with Held(runner, database, "write:1") as held:
        info = os.lstat(os.path.join(folder, TEMP_NAME))
        expect(stat.S_ISREG(info.st_mode), "the temporary file is not a regular file while written")
        expect(info.st_mode & 0o077 == 0, f"the temporary file is open to others: {oct(info.st_mode)}")
        expect(info.st_uid == os.geteuid(), "the temporary file is not owned by the compacting user")
    expect(held.code == 0, f"the held run failed: {held.err}")
    checked += 1
    print(f"hostile folder cases: {checked}")


class Held:
    """Runs a compaction that stops before the given operation until released."""

    def __init__(self, runner, database, point):
        self.runner, self.database, self.point = runner, database, point

    def __enter__(self):
        control = tempfile.mkdtemp(prefix="hold-")
        self.control = control
        self.ready = os.path.join(control, "ready")
        self.release = os.path.join(control, "release")
        os.mkfifo(self.release)
        self.process = self.runner.run(self.database, {
            "FAULTFS_HOLD": self.point, "FAULTFS_HOLD_READY": self.ready, "FAULTFS_HOLD_RELEASE": self.release,
        }, wait=False)
        while not os.path.exists(self.ready):
            if self.process.poll() is not None:
                raise Broken(f"the held run ended before {self.point}: {self.process.communicate()[1].decode()}")
            time.sleep(0.01)
        return self

    def __exit__(self, *exc):
        fd = os.open(self.release, os.O_WRONLY)
        os.write(fd, b"x")
        os.close(fd)
        out, err = self.process.communicate(timeout=300)
        self.code, self.err = self.process.returncode, err.decode(errors="replace")
        shutil.rmtree(self.control)
        return False


def suite_locks(runner, scratch):
    runner.learn_reference(scratch)
    folder, database = runner.fresh_folder(scratch)
    neighbour = os.path.join(folder, "other.mdb")
    with open(neighbour, "wb") as f:
        f.write(runner.original)
    tried = 0
    for second, label in ((database, "the same database"), (neighbour, "another database in the folder")):
        with open(database, "wb") as f:
            f.write(runner.original)
        with Held(runner, database, "write:2") as held:
            code, _, message = runner.run(second)
            expect(code == 1, f"a second compaction of {label} was not refused ({code})")
            expect(message.strip(), f"the refusal of {label} has no message")
            expect(runner.read(second) == runner.original, f"the refused compaction of {label} changed it")
        expect(held.code == 0, f"the first compaction failed after a second one of {label}: {held.err}")
        expect(runner.read(database) == runner.reference, f"the first compaction's result was harmed by {label}")
        expect(not os.path.lexists(os.path.join(folder, TEMP_NAME)), f"a temporary file was left ({label})")
        tried += 1

    if os.path.basename(runner.program) == "mdb-compact":
        # Another program that has the database open holds a lock in its lock file.
        with open(database, "wb") as f:
            f.write(runner.original)
        lock_path = os.path.splitext(database)[0] + ".ldb"
        with open(lock_path, "wb") as lock:
            lock.write(b"\0" * 64)
            lock.flush()
            fcntl.lockf(lock, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0)
            code, _, message = runner.run(database)
        expect(code == 1 and message.strip(), "a database open in another program was not refused")
        expect(runner.read(database) == runner.original, "a database open in another program was changed")
        os.unlink(lock_path)
        # A record lock on the database itself, as Samba holds one for a
        # Windows client that has it open (far past the end, as Jet locks).
        with open(database, "rb+") as shared:
            fcntl.lockf(shared, fcntl.LOCK_SH | fcntl.LOCK_NB, 1, 0x10000000)
            code, _, message = runner.run(database)
        expect(code == 1 and "正被其他程序使用" in message, f"a record-locked database was not refused: {message}")
        expect(runner.read(database) == runner.original, "a record-locked database was changed")
        expect(sorted(os.listdir(folder)) == ["other.mdb", "shop.mdb"], "a record-locked database left files")
        tried += 1
        # A lock file nobody holds is a leftover and no reason to refuse.
        open(lock_path, "wb").close()
        runner.check_next_run_succeeds(database, "leftover lock file")
        tried += 2
    print(f"lock cases: {tried}")


NOBODY = 65534


def suite_permissions(runner, scratch):
    runner.learn_reference(scratch)
    cases = 0
    # A read-only database file is refused by every user, root included.
    folder, database = runner.fresh_folder(scratch, mode=0o444)
    code, _, message = runner.run(database)
    expect(code == 1 and "只读" in message and "chmod u+w" in message,
           f"a read-only database was not refused as such ({code}): {message}")
    expect(runner.read(database) == runner.original, "a read-only database was changed")
    expect(os.listdir(folder) == ["shop.mdb"], "a refused read-only database left files")
    cases += 1
    if os.geteuid() != 0:
        print(f"permission cases: {cases}; the other-user cases need root to switch users, skipped")
        return
    # The remaining cases run the program as "nobody" in a folder that user may enter.
    os.chmod(scratch, 0o755)
    try:
        probe = subprocess.run([runner.program], preexec_fn=lambda: (os.setgid(NOBODY), os.setuid(NOBODY)),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        reachable = probe.returncode == 2  # the usage message: the program ran
    except OSError:
        reachable = False
    if not reachable:
        print(f"permission cases: {cases}; user nobody cannot run {runner.program} from here, "
              "the other-user cases are skipped")
        return
    # What the copy could not keep is refused before anything changes: another
    # user's file, or the user's own file in a group the user is not in.
    for label, folder_mode, file_owner, file_group, reason in (
            ("read-only folder", 0o555, NOBODY, NOBODY, "文件夹"),
            ("file owned by someone else", 0o755, 0, 0, "其他用户"),
            ("own file in a group the user is not in", 0o755, NOBODY, 0, "用户组")):
        folder, database = runner.fresh_folder(scratch, mode=0o666)
        os.chown(folder, NOBODY, NOBODY)
        os.chown(database, file_owner, file_group)
        os.chmod(folder, folder_mode)
        code, _, message = runner.run(database, user=NOBODY)
        expect(code == 1 and reason in message, f"{label}: not refused as such ({code}): {message}")
        expect(runner.read(database) == runner.original, f"{label}: the database was changed")
        expect(os.listdir(folder) == ["shop.mdb"], f"{label}: files were left")
        info = os.stat(database)
        expect((info.st_uid, info.st_gid) == (file_owner, file_group), f"{label}: the database changed owner")
        os.chmod(folder, 0o755)
        cases += 1
    # Root compacts a web server's database: it stays the server's, with its
    # group and permission bits, in the server's folder.
    folder, database = runner.fresh_folder(scratch, mode=0o640)
    os.chown(folder, NOBODY, NOBODY)
    os.chown(database, NOBODY, NOBODY)
    os.chmod(database, 0o2640)
    code, _, message = runner.run(database)
    expect(code == 0, f"root on another user's database: refused ({code}): {message}")
    info = os.stat(database)
    expect((info.st_uid, info.st_gid, info.st_mode & 0o7777) == (NOBODY, NOBODY, 0o2640),
           f"root on another user's database: now {info.st_uid}:{info.st_gid} {oct(info.st_mode & 0o7777)}")
    expect(runner.read(database) == runner.reference, "root on another user's database: not compacted")
    expect(os.listdir(folder) == ["shop.mdb"], "root on another user's database: files were left")
    cases += 1
    print(f"permission cases: {cases}")


def suite_fulldisk(runner, scratch):
    runner.learn_reference(scratch)
    if os.geteuid() != 0:
        print("a real full disk needs root to mount a small file system; skipped")
        return SKIP
    mount_point = tempfile.mkdtemp(prefix="full-", dir=scratch)
    # Room for the original and half of the compacted copy only.
    size_kb = (len(runner.original) + len(runner.reference) // 2) // 1024
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size_kb}k,nr_inodes=64", "tmpfs", mount_point],
                             stderr=subprocess.PIPE)
    if mounted.returncode != 0:
        print(f"cannot mount a small file system here ({mounted.stderr.decode().strip()}); skipped")
        return SKIP
    try:
        database = os.path.join(mount_point, "shop.mdb")
        with open(database, "wb") as f:
            f.write(runner.original)
        code, _, message = runner.run(database)
        expect(code == 1, f"a full disk did not fail the run ({code})")
        expect(message.strip(), "a full disk failed without a message")
        expect(runner.read(database) == runner.original, "a full disk changed the database")
        expect(os.listdir(mount_point) == ["shop.mdb"], "a full disk left a partial file")
        # With the room back, the same folder compacts.
        subprocess.run(["mount", "-o", f"remount,size={len(runner.original) * 3 // 1024 + 64}k", mount_point],
                       check=True)
        runner.check_next_run_succeeds(database, "after a full disk")
    finally:
        subprocess.run(["umount", mount_point])
    print(f"full disk: refused cleanly on a {size_kb} KB file system, then compacted with room")


def run_all(one, cases):
    workers = min(8, os.cpu_count() or 2)
    done = 0
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for result in pool.map(one, cases):
            done += bool(result)
    return done


SUITES = {"crash": suite_crash, "faults": suite_faults, "hostile": suite_hostile, "locks": suite_locks,
          "permissions": suite_permissions, "fulldisk": suite_fulldisk}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("suite", choices=sorted(SUITES))
    parser.add_argument("--program", required=True)
    parser.add_argument("--dump", required=True)
    parser.add_argument("--shim", required=True)
    parser.add_argument("--preload-first", default="")
    parser.add_argument("--file", required=True)
    args = parser.parse_args()
    if not os.path.isfile(args.file):
        # CI has the shared corpus: there a missing file is a failure, not a skip.
        if os.environ.get("CI") == "true":
            print(f"BROKEN: corpus file {args.file} is missing")
            return 1
        print(f"corpus file {args.file} is missing; skipped")
        return SKIP
    runner = Runner(args)
    scratch = tempfile.mkdtemp(prefix="reliability-")
    try:
        status = SUITES[args.suite](runner, scratch)
    except Broken as broken:
        print(f"BROKEN: {broken}")
        return 1
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return status or 0


if __name__ == "__main__":
    sys.exit(main())
