#!/usr/bin/env python3
"""Reads a massif output file and prints, in KB, the heap at its peak and the
largest heaps the program and the simulator held over the detailed snapshots;
with --sites, then the allocation sites of 1 KB or more that make up each of
those two largest heaps.

Usage: massif_shares.py MASSIF_OUT SOURCE_ROOT [--sites]

An allocation belongs to the first frame of the project's own code on its way
from the allocator (library frames, inlined ones included, are passed over):
a frame in the program's sources (app/, ati/, hw/, nv/) makes it the
program's, a frame in sim/ the simulator's. Only main.cpp is in both; of
its functions only tarnvelMain is the program's.
"""
import os
import re
import sys

NODE = re.compile(r"^ *n(\d+): (\d+) (.*)$")
FRAME = re.compile(r"^0x[0-9A-Fa-f]+: (.*?)(?: \(([^()]*)\))?$")


def basenames(root, *folders):
    names = set()
    for folder in folders:
        for _, _, files in os.walk(os.path.join(root, folder)):
            names.update(f for f in files if f.endswith((".cpp", ".h")))
    return names


def owner(rest, program, sim):
    m = FRAME.match(rest)
    if not m:
        return "library"  # the allocator entry, or sites massif merged
    name, where = m.group(1), m.group(2) or ""
    source = where.rsplit(":", 1)[0] if ":" in where and not where.startswith("in ") else ""
    if source in program and source in sim:  # main.cpp
        return "program" if name.startswith("tarnvelMain") else "sim"
    if source in program:
        return "program"
    if source in sim or name.startswith("sim::"):
        return "sim"
    return "library"


def parse(lines, at):
    m = NODE.match(lines[at])
    children, size, rest = int(m.group(1)), int(m.group(2)), m.group(3)
    at += 1
    kids = []
    for _ in range(children):
        kid, at = parse(lines, at)
        kids.append(kid)
    return (size, rest, kids), at


def sites(tree, program, sim, top=True):
    """The (kind, bytes, frame) of every allocation site of ours under the tree."""
    size, rest, kids = tree
    kind = "library" if top else owner(rest, program, sim)
    if kind != "library":
        return [(kind, size, rest)]
    found = []
    for kid in kids:
        found += sites(kid, program, sim, False)
    return found


def short(frame):
    m = FRAME.match(frame)
    name, where = m.group(1), m.group(2) or ""
    return f"{name.split('(')[0]} ({where})"


def main():
    massif_out, root = sys.argv[1], sys.argv[2]
    program = basenames(root, "app", "ati", "hw", "nv")
    sim = basenames(root, "sim")
    lines = open(massif_out).read().splitlines()
    peak = 0
    most = {"program": (0, []), "sim": (0, [])}
    for i, line in enumerate(lines):
        if line in ("heap_tree=peak", "heap_tree=detailed"):
            tree, _ = parse(lines, i + 1)
            found = sites(tree, program, sim)
            for kind in most:
                mine = [(size, frame) for k, size, frame in found if k == kind]
                total = sum(size for size, _ in mine)
                if total > most[kind][0]:
                    most[kind] = (total, mine)
            if line == "heap_tree=peak":
                peak = tree[0]
    print(f"{peak / 1024:.1f} {most['program'][0] / 1024:.1f} {most['sim'][0] / 1024:.1f}")
    if "--sites" in sys.argv:
        for kind, label in (("program", "program"), ("sim", "simulator")):
            merged = {}
            for size, frame in most[kind][1]:
                merged[short(frame)] = merged.get(short(frame), 0) + size
            for frame, size in sorted(merged.items(), key=lambda item: -item[1]):
                if size >= 1024:
                    print(f"    {label:9s} {size / 1024:9.1f} KB  {frame}")


if __name__ == "__main__":
    main()
