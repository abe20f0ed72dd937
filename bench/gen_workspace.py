#!/usr/bin/env python3
"""Generates a real cargo workspace of N stub crates:
gen_workspace.py DIR N [--requirements].

The fourteen layered velmora crates and the two application crates come
first, with dependencies that follow the layering; the other N - 16 crates
(velmora-part-NNNN) each depend by path on up to three earlier ones and on
one layered crate. They have no LAYERS row, so the layer check reports each
of them. Every crate is a library with an empty src/lib.rs, so
`cargo metadata --no-deps` reads it without any registry. With
--requirements every path dependency also has a version requirement on the
workspace version (`version = "0.3.0"`), as a published crate's must.
"""
import random
import sys
from pathlib import Path

# The layered crates and their dependencies, lowest layer first.
LAYERED = {
    "time": [], "audio-io": [], "midi": [], "video": [], "dsp": [],
    "clap-host": ["dsp"], "vst3-host": ["clap-host", "dsp"], "au-host": ["clap-host", "dsp"],
    "model": ["midi", "time"],
    "mix": ["audio-io", "dsp", "model"],
    "engine": ["audio-io", "mix", "model", "time"],
    "playback": ["engine", "time"],
    "automation": ["engine", "model"],
    "ui-egui": ["automation", "playback", "video"],
}
APPS = {"velmora": ["engine", "playback", "ui-egui"], "velmora-cli": ["ui-egui"]}
FIXED = len(LAYERED) + len(APPS)


REQUIREMENTS = "--requirements" in sys.argv[3:]


def entry(dep, dir):
    version = ', version = "0.3.0"' if REQUIREMENTS else ""
    return f'{dep} = {{ path = "../{dir}"{version} }}\n'


def manifest(name, deps, dev_deps=()):
    text = (f'[package]\nname = "{name}"\nversion.workspace = true\n'
            'edition.workspace = true\npublish.workspace = true\n')
    for table, entries in (("dependencies", deps), ("dev-dependencies", dev_deps)):
        if entries:
            text += f"\n[{table}]\n"
            text += "".join(entry(dep, dir) for dep, dir in entries)
    return text


def write_crate(root, dir_name, text):
    crate = root / "crates" / dir_name
    (crate / "src").mkdir(parents=True, exist_ok=True)
    (crate / "Cargo.toml").write_text(text)
    (crate / "src" / "lib.rs").write_text("")


def main():
    root, count = Path(sys.argv[1]), int(sys.argv[2])
    if count < FIXED:
        sys.exit(f"need at least {FIXED} crates")
    rng = random.Random(count)
    members = []
    for short, deps in LAYERED.items():
        entries = [(f"velmora-{d}", d) for d in deps]
        write_crate(root, short, manifest(f"velmora-{short}", entries))
        members.append(short)
    for name, deps in APPS.items():
        write_crate(root, name, manifest(name, [(f"velmora-{d}", d) for d in deps]))
        members.append(name)
    layered = list(LAYERED)
    parts = []
    for i in range(count - FIXED):
        part = f"part-{i:04}"
        earlier = rng.sample(parts, min(len(parts), rng.randint(0, 3)))
        deps = [(f"velmora-{p}", p) for p in sorted(earlier)]
        base = rng.choice(layered)
        deps.append((f"velmora-{base}", base))
        dev = [(f"velmora-{parts[-1]}", parts[-1])] if parts and i % 5 == 0 else []
        write_crate(root, part, manifest(f"velmora-{part}", deps, dev))
        parts.append(part)
        members.append(part)
    listed = "".join(f'    "crates/{m}",\n' for m in members)
    (root / "Cargo.toml").write_text(
        '[workspace]\nresolver = "2"\nmembers = [\n' + listed + ']\n\n'
        '[workspace.package]\nversion = "0.3.0"\nedition = "2021"\npublish = false\n')


if __name__ == "__main__":
    main()
