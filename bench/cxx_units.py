#!/usr/bin/env python3
"""Writes the POSIX sources of ordel/src as COUNT translation units of
neighbouring files of even size, as the cargo route groups them:
cxx_units.py SRC_DIR COUNT OUT_DIR."""
import os
import sys

src, count, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
sources = []
for dirpath, _, files in os.walk(src):
    for name in files:
        path = os.path.relpath(os.path.join(dirpath, name), src).replace(os.sep, "/")
        if name.endswith(".cpp") and not name.endswith("_win32.cpp"):
            sources.append((path, os.path.getsize(os.path.join(dirpath, name))))
sources.sort()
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
