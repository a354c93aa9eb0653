#!/usr/bin/env python3
"""Checks the engine's layering from its #include lines.

Each folder of jet/ is a layer, ordered from the bottom (LAYERS). A file may
include headers of its own layer and of layers below it; an include that runs
upward, or a cycle between folders, is reported and makes the exit status 1.
With --dot it prints the folder graph in Graphviz form.
"""
import pathlib
import re
import sys

LAYERS = ["core", "format", "coding", "io", "table", "rows", "keys", "sort", "index",
          "database", "catalog", "check", "writer", "rebuild", "repair"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"jet/([a-z_]+)/')


def main() -> int:
    root = pathlib.Path(__file__).resolve().parent.parent / "jet"
    rank = {name: i for i, name in enumerate(LAYERS)}
    edges: dict[str, set[str]] = {name: set() for name in LAYERS}
    faults = []
    folders = sorted(p.name for p in root.iterdir() if p.is_dir())
    for folder in folders:
        if folder not in rank:
            faults.append(f"jet/{folder}/ is no layer of {LAYERS}")
            continue
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if target not in rank:
                    faults.append(f"{path.relative_to(root.parent)}:{number}: includes unknown folder jet/{target}/")
                    continue
                if target != folder:
                    edges[folder].add(target)
                if rank[target] > rank[folder]:
                    faults.append(f"{path.relative_to(root.parent)}:{number}: {folder} includes {target}, a layer above it")
    # A cycle would need an upward edge, but check the graph itself too.
    state: dict[str, int] = {}

    def visit(node: str, trail: list[str]) -> None:
        state[node] = 1
        for nxt in sorted(edges[node]):
            if state.get(nxt) == 1:
                faults.append("cycle: " + " -> ".join(trail + [node, nxt]))
            elif nxt not in state:
                visit(nxt, trail + [node])
        state[node] = 2

    for node in LAYERS:
        if node not in state:
            visit(node, [])
    if "--dot" in sys.argv:
        print("digraph jet {\n  rankdir=BT;")
        for node in LAYERS:
            for target in sorted(edges[node], key=rank.get):
                print(f"  {node} -> {target};")
        print("}")
    else:
        for node in reversed(LAYERS):
            below = ", ".join(sorted(edges[node], key=rank.get, reverse=True)) or "-"
            print(f"{node:9} includes {below}")
    for fault in faults:
        print("FAULT", fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
