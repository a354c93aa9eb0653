#!/usr/bin/env python3
"""access-compact where it opens no window: --help and --version print to
standard output and exit 0, whether or not there is a display; with no
display it says so in Chinese on standard error and exits 1 (not Qt's abort).

usage: without_window_test.py ACCESS_COMPACT
"""
import os
import subprocess
import sys

exe = sys.argv[1]
failures = []


def run(args, **env_changes):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env.update(ASAN_OPTIONS="detect_leaks=0", **env_changes)
    p = subprocess.run([exe, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, timeout=60)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


# No display named, and one named whose server is not there (a display
# number no X server listens on).
for label, env in (("no display", {}), ("unreachable display", {"DISPLAY": ":65000"}),
                   ("xcb asked for, no display", {"QT_QPA_PLATFORM": "xcb"})):
    code, out, err = run([], **env)
    if code != 1 or out or "无法打开窗口" not in err or "mdb-compact" not in err or "Reinstalling" in err:
        failures.append(f"{label}: exit {code}, stdout {out[:80]!r}, stderr {err[:300]!r}")

for args, starts in ((["--help"], "用法: access-compact"), (["-h"], "用法: access-compact"),
                     (["--version"], "access-compact "), (["-V"], "access-compact ")):
    code, out, err = run(args)
    if code != 0 or not out.startswith(starts) or err:
        failures.append(f"{args}: exit {code}, stdout {out[:80]!r}, stderr {err[:200]!r}")

# After "--" an argument is a file, not an option: no help, and still no display.
code, out, err = run(["--", "--help"])
if code != 1 or out or "无法打开窗口" not in err:
    failures.append(f"-- --help: exit {code}, stdout {out[:80]!r}, stderr {err[:200]!r}")

for f in failures:
    print("FAIL  " + f)
print(f"{len(failures)} failure(s)")
sys.exit(1 if failures else 0)
