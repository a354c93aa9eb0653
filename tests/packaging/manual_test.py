#!/usr/bin/env python3
"""Every option and exit status a program's --help names is in its manual
page, the English one and the Chinese one alike (the pages as the build
formats them for installing).

usage: manual_test.py --man DIR PROGRAM=EXE...
"""
import argparse
import os
import re
import subprocess
import sys

failures = []


def help_facts(exe):
    """The options and exit statuses the program's --help names."""
    env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0")
    text = subprocess.run([exe, "--help"], stdout=subprocess.PIPE, env=env, timeout=60, check=True).stdout.decode()
    options, statuses, section = set(), set(), None
    for line in text.splitlines():
        if line.rstrip().endswith(":") and not line.startswith(" "):
            section = line.strip()
            continue
        if section == "选项:":
            options.update(re.findall(r"(?<![\w-])(--?[A-Za-z][\w-]*)", line.split("  ", 2)[1] if line.startswith("  ") else line))
            if re.match(r"\s+--\s", line):
                options.add("--")
        elif section == "退出状态:":
            statuses.update(re.findall(r"(?:^\s+|\s{3,})(\d+)\s", line))
    return options, statuses


def formatted(page):
    """The page as man shows it, without overstriking; the EXIT STATUS section apart."""
    with open(page, "rb") as f:
        source = f.read()
    shown = subprocess.run(["groff", "-k", "-man", "-Tutf8", "-P", "-cbou"], input=source, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, timeout=60).stdout.decode("utf-8", "replace")
    lines = shown.splitlines()
    start = next((i for i, l in enumerate(lines) if l.strip() in ("EXIT STATUS", "退出状态")), None)
    if start is None:
        return shown, []
    end = next((i for i in range(start + 1, len(lines)) if lines[i] and not lines[i].startswith(" ")), len(lines))
    # A tag as short as a status number shares its line with the text after it.
    return shown, [l.split()[0] for l in lines[start + 1:end] if l.strip()]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--man", required=True)
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    for item in args.programs:
        program, exe = item.split("=", 1)
        options, statuses = help_facts(exe)
        if not options:
            failures.append(f"{program} --help names no option: the reading of it is wrong")
        for locale in ("", "zh_CN"):
            page = os.path.join(args.man, locale, f"{program}.1")
            text, exit_lines = formatted(page)
            for option in sorted(options):
                if not re.search(r"(?<![\w-])" + re.escape(option) + r"(?![\w-])", text):
                    failures.append(f"{page}: no {option}")
            for status in sorted(statuses, key=int):
                if status not in exit_lines:
                    failures.append(f"{page}: exit status {status} not in its EXIT STATUS section")
    for f in failures:
        print("FAIL  " + f)
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
