#!/usr/bin/env python3
"""Generates a synthetic metadata document: gen_metadata.py FILE [MB].

The document has the shape of `cargo metadata --format-version 1 --no-deps`
output (compact JSON, every member cargo writes) and about MB megabytes
(default 100). Its packages are the layered and exempt velmora packages,
repeated, each with outside libraries and workspace dependencies that
follow the layering, so the layer check passes after judging them all.
"""
import json
import random
import sys

from gen_workspace import LAYERED
from layers import LAYERS, STANDALONE

ROOT = "/home/dev/velmora"
REGISTRY = "registry+https://github.com/rust-lang/crates.io-index"
OUTSIDE = ["serde", "serde_json", "log", "thiserror", "anyhow", "bytemuck", "parking_lot",
           "crossbeam-channel", "smallvec", "once_cell", "rayon", "hound", "cpal", "midir"]
UI = ["egui", "eframe", "winit", "rfd", "egui-wgpu"]


def dependency(name, kind=None, path=None, optional=False):
    return {"name": name, "source": None if path else REGISTRY,
            "req": "*" if path else f"^{random.randint(0, 3)}.{random.randint(0, 20)}",
            "kind": kind, "rename": None, "optional": optional,
            "uses_default_features": True, "features": ["std"] if optional else [],
            "target": None, "registry": None, **({"path": path} if path else {})}


def target(kind, name, src):
    return {"kind": [kind], "crate_types": ["lib" if kind == "lib" else "bin"], "name": name,
            "src_path": src, "edition": "2021", "doc": kind == "lib", "doctest": kind == "lib",
            "test": True}


def package(name, copy, rng):
    short = name[len("velmora-"):] if name.startswith("velmora-") else name
    crate = f"{ROOT}/crates/{short}-{copy}"
    deps = [dependency(lib, optional=rng.random() < 0.2) for lib in rng.sample(OUTSIDE, 6)]
    lower = [d for d in LAYERS if LAYERS.get(short) is not None and LAYERS[d] <= LAYERS[short]]
    if short not in STANDALONE:
        for d in LAYERED.get(short, []) or rng.sample(lower, min(3, len(lower))):
            deps.append(dependency(f"velmora-{d}", path=f"{ROOT}/crates/{d}-{copy}"))
    if LAYERS.get(short, 0) >= 6 or short not in LAYERS:
        deps += [dependency(lib) for lib in UI[:3]]
    deps.append(dependency("velmora-ui-egui", kind="dev", path=f"{ROOT}/crates/ui-egui-{copy}"))
    deps.append(dependency("cc", kind="build"))
    targets = [target("lib", name.replace("-", "_"), f"{crate}/src/lib.rs")]
    targets += [target("test", f"it_{i}", f"{crate}/tests/it_{i}.rs") for i in range(3)]
    targets.append(target("bench", "throughput", f"{crate}/benches/throughput.rs"))
    return {"name": name, "version": "0.3.0", "id": f"{name} 0.3.0 (path+file://{crate})",
            "license": "MIT OR Apache-2.0", "license_file": None,
            "description": f"The {short} part of velmora, copy {copy}", "source": None,
            "dependencies": deps, "targets": targets,
            "features": {"default": ["std"], "std": [], "simd": ["dep:bytemuck"]},
            "manifest_path": f"{crate}/Cargo.toml", "metadata": None, "publish": [],
            "authors": ["velmora developers"], "categories": ["multimedia::audio"],
            "keywords": ["audio", "daw"], "readme": "README.md",
            "repository": "https://example.org/velmora", "homepage": None,
            "documentation": None, "edition": "2021", "links": None, "default_run": None,
            "rust_version": "1.63"}


def main():
    path, size = sys.argv[1], float(sys.argv[2]) if len(sys.argv) > 2 else 100
    rng = random.Random(7)
    random.seed(7)
    names = [f"velmora-{s}" for s in LAYERS] + ["velmora", "velmora-cli", "velmora-web"]
    chunks, members, total, copy = [], [], 0, 0
    while total < size * 1e6:
        for name in names:
            entry = package(name, copy, rng)
            text = json.dumps(entry, separators=(",", ":"))
            chunks.append(text)
            members.append(entry["id"])
            total += len(text) + 1
        copy += 1
    tail = {"workspace_members": members, "workspace_default_members": members,
            "resolve": None, "target_directory": f"{ROOT}/target", "version": 1,
            "workspace_root": ROOT, "metadata": None}
    with open(path, "w") as out:
        out.write('{"packages":[' + ",".join(chunks) + "],")
        out.write(json.dumps(tail, separators=(",", ":"))[1:] + "\n")


if __name__ == "__main__":
    main()
