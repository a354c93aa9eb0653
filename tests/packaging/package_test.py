#!/usr/bin/env python3
"""The .deb built from this build, checked and run from an unpacked copy (see README.md).

usage: package_test.py --build DIR --source DIR --shared DIR --version X.Y.Z
"""
import argparse
import glob
import gzip
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

PROGRAMS = ("access-compact", "mdb-compact", "jet-dump")
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
SAMPLE = "jackcess/V2000/testV2000.mdb"
# The test build links these; a release package does not.
SANITIZER_RUNTIMES = ("libasan.so", "libubsan.so")
TIMEOUT = 300

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def run(*command, **kwargs):
    kwargs.setdefault("timeout", TIMEOUT)
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kwargs)


def runtime_packages(source):
    with open(os.path.join(source, "packaging", "runtime-packages.txt")) as f:
        return [line.strip() for line in f if line.strip() and not line.startswith("#")]


def build_package(build, into):
    made = run("cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", into)
    check(made.returncode == 0, f"cpack failed: {made.stdout.decode()[-500:]} {made.stderr.decode()[-500:]}")
    debs = glob.glob(os.path.join(into, "*.deb"))
    check(len(debs) == 1, f"cpack made {debs}")
    return debs[0] if len(debs) == 1 else None


def check_control(deb, args):
    arch = run("dpkg", "--print-architecture").stdout.decode().strip()
    fields = {}
    for name in ("Package", "Version", "Architecture", "Section", "Depends", "Maintainer", "Description"):
        fields[name] = run("dpkg-deb", "-f", deb, name).stdout.decode().strip()
    check(os.path.basename(deb) == f"access-compact_{args.version}_{arch}.deb", f"package file {deb}")
    check(fields["Package"] == "access-compact", f"Package: {fields['Package']!r}")
    check(fields["Version"] == args.version, f"Version: {fields['Version']!r}")
    check(fields["Architecture"] == arch, f"Architecture: {fields['Architecture']!r}")
    check(fields["Section"] == "utils", f"Section: {fields['Section']!r}")
    check(fields["Maintainer"] != "", "no Maintainer")
    summary, *long_lines = fields["Description"].split("\n")
    check("Access" in summary and long_lines and all(l.startswith(" ") and not l.startswith("  ") for l in long_lines)
          and summary.strip() not in fields["Description"][len(summary):],
          f"Description: no summary and long part in Debian's form: {fields['Description']!r}")
    depends = [d.strip() for d in fields["Depends"].split(",")]
    check(depends == runtime_packages(args.source), f"Depends: {fields['Depends']!r}")
    return depends


def check_contents(deb):
    listing = run("dpkg-deb", "-c", deb).stdout.decode().splitlines()
    files = {}
    for line in listing:
        parts = line.split(None, 5)
        files[parts[5].lstrip(".")] = (parts[0], parts[1])
    expected = [f"/usr/bin/{p}" for p in PROGRAMS]
    expected += ["/usr/share/applications/access-compact.desktop"]
    expected += [f"/usr/share/icons/hicolor/{s}x{s}/apps/access-compact.png" for s in ICON_SIZES]
    expected += [f"/usr/share/man/man1/{p}.1.gz" for p in PROGRAMS]
    expected += [f"/usr/share/man/zh_CN/man1/{p}.1.gz" for p in PROGRAMS]
    expected += [f"/usr/share/doc/access-compact/{name}" for name in ("copyright", "changelog.gz", "NOTICE", "README.md")]
    for path in expected:
        check(path in files, f"the package lacks {path}")
    for path in (f"/usr/bin/{p}" for p in PROGRAMS):
        if path in files:
            mode, owner = files[path]
            check(mode == "-rwxr-xr-x" and owner == "root/root", f"{path}: {mode} {owner}")
    stray = [p for p in files if not p.endswith("/") and not p.startswith(("/usr/bin/", "/usr/share/"))]
    check(not stray, f"files outside /usr/bin and /usr/share: {stray}")


def check_lintian(deb):
    """Debian's own checker finds no error and no warning in the package."""
    checked = run("lintian", "--fail-on", "error,warning", "--no-tag-display-limit", deb)
    report = (checked.stdout + checked.stderr).decode("utf-8", "replace")
    flagged = [line for line in report.splitlines() if line.startswith(("E:", "W:"))]
    check(checked.returncode == 0 and not flagged, f"lintian: exit {checked.returncode}: {report[-1500:]}")


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def owning_package(library_path):
    owner = run("dpkg", "-S", os.path.realpath(library_path))
    if owner.returncode != 0:
        owner = run("dpkg", "-S", library_path)
    return owner.stdout.decode().split(":")[0].strip() if owner.returncode == 0 else None


def check_linked_libraries(root, depends):
    known = {}
    for line in run("ldconfig", "-p").stdout.decode().splitlines()[1:]:
        name, _, path = line.strip().partition(" => ")
        known.setdefault(name.split(" ")[0], path)
    for program in PROGRAMS:
        dynamic = run("objdump", "-p", os.path.join(root, "usr", "bin", program)).stdout.decode()
        needed = [line.split()[1] for line in dynamic.splitlines() if line.strip().startswith("NEEDED")]
        check(needed, f"{program}: no libraries listed")
        for soname in needed:
            if soname.startswith(SANITIZER_RUNTIMES):
                continue
            package = owning_package(known.get(soname, soname))
            base = package.split(":")[0] if package else None
            check(base in depends, f"{program} needs {soname}, from {package}, which Depends does not name")


def check_desktop_entry(root):
    entry = os.path.join(root, "usr", "share", "applications", "access-compact.desktop")
    validated = run("desktop-file-validate", entry)
    report = (validated.stdout + validated.stderr).decode()
    check(validated.returncode == 0 and "error" not in report and "warning" not in report,
          f"desktop-file-validate: {report}")
    fields = {}
    with open(entry, encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep:
                fields[key] = value
    check(fields.get("Exec") == "access-compact %f", f"Exec={fields.get('Exec')!r}")
    check(fields.get("Icon") == "access-compact", f"Icon={fields.get('Icon')!r}")
    check(fields.get("Name") and fields.get("Name[zh_CN]") == "Access数据库压缩工具",
          f"Name {fields.get('Name')!r}, Name[zh_CN] {fields.get('Name[zh_CN]')!r}")
    mime = set(filter(None, fields.get("MimeType", "").split(";")))
    check({"application/x-msaccess", "application/vnd.ms-access"} <= mime, f"MimeType={fields.get('MimeType')!r}")
    categories = set(filter(None, fields.get("Categories", "").split(";")))
    check({"Utility", "Database"} <= categories, f"Categories={fields.get('Categories')!r}")


def check_icons_and_manuals(root):
    for size in ICON_SIZES:
        icon = os.path.join(root, "usr", "share", "icons", "hicolor", f"{size}x{size}", "apps", "access-compact.png")
        check(os.path.isfile(icon) and png_size(icon) == (size, size), f"icon {size}: {png_size(icon) if os.path.isfile(icon) else 'missing'}")
    for program in PROGRAMS:
        page = os.path.join(root, "usr", "share", "man", "man1", f"{program}.1.gz")
        if not check(os.path.isfile(page), f"no manual page for {program}"):
            continue
        with gzip.open(page) as f:
            text = f.read()
        check(f".TH {program.upper()} 1".encode() in text and b"@VERSION@" not in text,
              f"{program}.1: no title line or no version")
        formatted = run("groff", "-k", "-man", "-ww", "-Tutf8", input=text)
        warnings = formatted.stderr.decode()
        check(formatted.returncode == 0 and not warnings, f"{program}.1 does not format cleanly: {warnings[:300]}")
        if program != "access-compact":
            check(b"\n.SH EXIT STATUS\n" in text, f"{program}.1 has no EXIT STATUS section")


def check_programs_run(root, args):
    bin_dir = os.path.join(root, "usr", "bin")
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    for program in ("mdb-compact", "jet-dump"):
        shown = run(os.path.join(bin_dir, program), "--version", env=env)
        check(shown.returncode == 0 and shown.stdout.decode().startswith(f"{program} (access-compact) {args.version}"),
              f"unpacked {program} --version: {shown.returncode} {shown.stdout[:80]!r} {shown.stderr[:200]!r}")
    sample = os.path.join(args.shared, "corpus", SAMPLE)
    if not check(os.path.isfile(sample), f"corpus file {sample} is missing"):
        return
    work = tempfile.mkdtemp(prefix="unpacked-run-")
    try:
        database = os.path.join(work, "shop.mdb")
        shutil.copyfile(sample, database)
        compacted = run(os.path.join(bin_dir, "mdb-compact"), database, env=env)
        check(compacted.returncode == 0 and compacted.stdout.decode().startswith(f"{database}: 压缩成功! ")
              and " → " in compacted.stdout.decode(),
              f"unpacked mdb-compact: {compacted.returncode} {compacted.stderr.decode()[:300]}")
        dumped = run(os.path.join(bin_dir, "jet-dump"), database, env=env)
        check(dumped.returncode == 0 and b'"tables"' in dumped.stdout,
              f"unpacked jet-dump on the result: {dumped.returncode} {dumped.stderr.decode()[:300]}")
        check_window_starts(os.path.join(bin_dir, "access-compact"), database, env)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_window_starts(program, database, env):
    """The window, started as "Open with" starts it, is mapped on a virtual display."""
    # Xvfb picks a free display itself and says which once it is ready.
    ready_read, ready_write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(ready_write), "-screen", "0", "640x400x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, pass_fds=(ready_write,))
    os.close(ready_write)
    window = None
    try:
        with os.fdopen(ready_read) as ready:
            number = ready.readline().strip()
        if not check(number.isdigit(), "Xvfb did not start"):
            return
        display = f":{number}"
        window = subprocess.Popen([program, database], env=dict(env, DISPLAY=display, QT_QPA_PLATFORM="xcb"),
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        deadline = time.monotonic() + TIMEOUT
        mapped = False
        while not mapped and window.poll() is None and time.monotonic() < deadline:
            tree = run("xwininfo", "-display", display, "-root", "-tree").stdout.decode("utf-8", "replace")
            mapped = "压缩数据库文件" in tree
            time.sleep(0.2)
        check(mapped, f"the unpacked window was not mapped (exit {window.poll()}): "
                      f"{window.stderr.read().decode()[:300] if window.poll() is not None else ''}")
    finally:
        if window is not None and window.poll() is None:
            window.terminate()
            window.wait(TIMEOUT)
        xvfb.terminate()
        xvfb.wait(TIMEOUT)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--shared", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    scratch = tempfile.mkdtemp(prefix="package-test-")
    try:
        deb = build_package(args.build, os.path.join(scratch, "out"))
        if deb:
            depends = check_control(deb, args)
            check_contents(deb)
            check_lintian(deb)
            root = os.path.join(scratch, "root")
            unpacked = run("dpkg-deb", "-x", deb, root)
            if check(unpacked.returncode == 0, f"dpkg-deb -x: {unpacked.stderr.decode()}"):
                check_linked_libraries(root, depends)
                check_desktop_entry(root)
                check_icons_and_manuals(root)
                check_programs_run(root, args)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    for f in failures:
        print("FAIL  " + f)
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
