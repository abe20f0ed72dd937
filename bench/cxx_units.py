#!/usr/bin/env python3
"""Writes the POSIX sources of ordel/src as COUNT translation units of
neighbouring files of even weight (a file's size and the sizes of the
sources it includes, directly or not), as the cargo route groups them:
cxx_units.py SRC_DIR COUNT OUT_DIR."""
import os
import re
import sys

src, count, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sources = []
for dirpath, _, files in os.walk(src):
    for name in files:
        path = os.path.relpath(os.path.join(dirpath, name), src).replace(os.sep, "/")
        if name.endswith(".cpp") and not name.endswith("_win32.cpp"):
            sources.append(path)
sources.sort()


def weight(path):
    seen, at, total = [path], 0, 0
    while at < len(seen):
        file = os.path.join(src, seen[at])
        at += 1
        if not os.path.isfile(file):
            continue
        with open(file, "rb") as source:
            text = source.read()
        total += len(text)
        for line in text.split(b"\n"):
            found = re.match(rb'\s*#include\s*"([^"]*)"', line)
            if found and found.group(1).decode() not in seen:
                seen.append(found.group(1).decode())
    return total


sources = [(path, weight(path)) for path in sources]
total = sum(size for _, size in sources) or 1
groups = [[] for _ in range(count)]
before = 0
for path, size in sources:
    groups[min((2 * before + size) * count // (2 * total), count - 1)].append(path)
    before += size
os.makedirs(out, exist_ok=True)
for index, group in enumerate(g for g in groups if g):
    with open(os.path.join(out, "group-%d.cpp" % index), "w") as unit:
        unit.write('#define ORDEL_PACKAGE_DIR "/velmora/ordel"\n')
        unit.writelines('#include "%s"\n' % path for path in group)
