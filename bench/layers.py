#!/usr/bin/env python3
"""The layer rules of `ordel layers`, written plainly with Python's json.

The alternative that the benchmark runs beside ordel: it runs
`cargo metadata --format-version 1 --no-deps` in the workspace root given as
its argument, reads the whole document with json.loads and prints what ordel
prints ("layers: ok", or "ordel: " and the violation lines on stderr). The
tables are read from ordel's own source, so the two never differ.
"""
import json
import os
import re
import subprocess
import sys

TABLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "ordel", "src", "checks",
                     "layer_table.h")


def read_table(path):
    """The fixed tables as ordel has them, read from their C++ source."""
    with open(path, encoding="utf-8") as source:
        text = source.read()

    def body(name):
        match = re.search(r"constexpr auto " + name + r"\s*=[^(]*\((.*?)\);", text, re.S)
        if not match:
            raise SystemExit(f"{path}: no {name}")
        return match.group(1)

    def names(name):
        return set(re.findall(r'"([^"]*)"', body(name)))

    layers = {short: int(layer)
              for short, layer in re.findall(r'\{"([^"]*)",\s*(\d+)\}', body("LAYERS"))}
    prefix = re.search(r'PACKAGE_PREFIX\s*=\s*"([^"]*)"', text).group(1)
    ui_layer = int(re.search(r"UI_LAYER\s*=\s*(\d+)", text).group(1))
    return (prefix, layers, names("EXEMPT_PACKAGES"), names("STANDALONE"), names("UI_CRATES"),
            ui_layer)


PACKAGE_PREFIX, LAYERS, EXEMPT_PACKAGES, STANDALONE, UI_CRATES, UI_LAYER = read_table(TABLE)


def short_name(name):
    while name.startswith(PACKAGE_PREFIX):
        name = name[len(PACKAGE_PREFIX):]
    return name


def text_of(obj, key):
    value = obj.get(key) if isinstance(obj, dict) else None
    return value if isinstance(value, str) else None


def violations(doc):
    lines = []
    packages = doc.get("packages") if isinstance(doc, dict) else None
    for package in packages if isinstance(packages, list) else []:
        name = text_of(package, "name") or ""
        if name in EXEMPT_PACKAGES:
            continue
        short = short_name(name)
        layer = LAYERS.get(short)
        if layer is None:
            lines.append(f"{name}: not registered in ordel LAYERS")
            continue
        deps = package.get("dependencies")
        for dep in deps if isinstance(deps, list) else []:
            dname = text_of(dep, "name") or ""
            if text_of(dep, "kind") == "dev":
                continue
            if dname in UI_CRATES and layer < UI_LAYER:
                lines.append(f"{name} (L{layer}) depends on UI crate {dname}")
            if dname.startswith(PACKAGE_PREFIX):
                if short in STANDALONE:
                    lines.append(f"{name} is standalone but depends on {dname}")
                dlayer = LAYERS.get(dname[len(PACKAGE_PREFIX):])
                if dlayer is not None and dlayer > layer:
                    lines.append(f"{name} (L{layer}) depends upward on {dname} (L{dlayer})")
    return lines


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    output = subprocess.run(["cargo", "metadata", "--format-version", "1", "--no-deps"],
                            cwd=root, capture_output=True, check=False).stdout
    try:
        doc = json.loads(output)
    except ValueError as fault:
        sys.stderr.write(f"ordel: {fault}\n")
        return 1
    lines = violations(doc)
    if lines:
        sys.stderr.write("ordel: " + "\n".join(lines) + "\n")
        return 1
    sys.stdout.write("layers: ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
