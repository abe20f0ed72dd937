#!/usr/bin/env python3
"""Generates a git repository that lists N paths: gen_repo.py DIR N.

About a tenth of the paths are assets, spread over a directory tree of
crates and asset packs. The paths are registered in git's index, all with
one blob, without creating the files; only ATTRIBUTION.md, .gitignore, a few
untracked files and an ignored build directory exist on disk.
ATTRIBUTION.md (about 1 MB) credits most assets, by directory or one by
one; about one asset in 2,000 has no row.
"""
import random
import subprocess
import sys
from pathlib import Path

TEXT_BUDGET = 1_000_000
SOURCE_EXTS = ["rs"] * 8 + ["toml", "md", "json", "txt", "wgsl", "ron"]
ASSET_KINDS = {"images": ["png", "jpg", "webp", "gif"], "icons": ["png", "svg", "ico", "icns"],
               "fonts": ["ttf", "otf", "woff2"], "sounds": ["wav", "flac", "ogg", "aiff"],
               "music": ["mp3", "ogg", "flac"]}
AUTHORS = ["Ada Quill", "Bo Lindqvist", "Chiara Neri", "Dmitri Vale", "Esi Mensah",
           "velmora developers", "Freesound user kettle_drum", "Open Font Foundry"]
LICENCES = ["CC0-1.0", "CC-BY-4.0", "CC-BY-SA-4.0", "OFL-1.1", "MIT"]


def asset_dirs(rng, count):
    """Directories of assets, each a (path, file names) pair, about `count` files in all."""
    dirs, made, pack = [], 0, 0
    while made < count:
        if rng.random() < 0.6:
            kind = rng.choice(list(ASSET_KINDS))
            base = f"assets/{kind}/pack-{pack:04}"
            path = base if rng.random() < 0.5 else f"{base}/{rng.choice(['hi', 'lo', 'alt'])}"
        else:
            kind = rng.choice(["icons", "images", "sounds"])
            path = f"crates/velmora-part-{rng.randrange(max(10, count // 50)):04}/assets/{kind}"
        pack += 1
        size = rng.randint(5, 60)
        names = [f"{kind[:-1]}-{pack:04}-{i:03}{' copy' if i % 97 == 5 else ''}."
                 f"{rng.choice(ASSET_KINDS[kind])}" for i in range(size)]
        dirs.append((path, names))
        made += size
    return dirs


def source_paths(rng, count):
    paths = []
    crates = max(10, count // 500)
    while len(paths) < count:
        crate = f"crates/velmora-part-{rng.randrange(crates):04}"
        depth = rng.randint(0, 3)
        module = "/".join(f"mod_{rng.randrange(12):02}" for _ in range(depth))
        top = rng.choice(["src", "src", "src", "tests", "benches", "examples", "docs"])
        folder = f"{crate}/{top}/{module}".rstrip("/")
        paths += [f"{folder}/file_{rng.randrange(10**6):06}.{rng.choice(SOURCE_EXTS)}"
                  for _ in range(rng.randint(1, 20))]
    return paths[:count]


def row(rng, path):
    return f"| `{path}` | {rng.choice(AUTHORS)} | {rng.choice(LICENCES)} |\n"


def attribution(rng, dirs):
    """The text of ATTRIBUTION.md: per-file rows while the budget lasts, then directory rows."""
    parts = ["# Attribution\n\nEvery asset of this checkout, credited by path or by directory.\n\n",
             "| Path | Author | Licence |\n|---|---|---|\n"]
    size = sum(map(len, parts))
    parts.append(row(rng, "assets/fonts/"))  # every font, by one directory row
    for path, names in rng.sample(dirs, len(dirs)):
        if path.startswith("assets/fonts/"):
            continue
        if size < TEXT_BUDGET * 0.9:
            for name in names:
                if rng.randrange(200) != 0:
                    text = row(rng, f"{path}/{name}")
                    parts.append(text)
                    size += len(text)
        else:
            text = row(rng, path + "/")
            parts.append(text)
            size += len(text)
    while size < TEXT_BUDGET:  # credits of assets since removed
        text = row(rng, f"assets/retired/old-{rng.randrange(10**7):07}.png")
        parts.append(text)
        size += len(text)
    return "".join(parts)


def git(root, *args, text=None):
    return subprocess.run(["git", "-C", str(root), *args], input=text, check=True,
                          capture_output=True, text=True).stdout.strip()


def main():
    root, count = Path(sys.argv[1]), int(sys.argv[2])
    rng = random.Random(count)
    dirs = asset_dirs(rng, count // 10)
    assets = [f"{path}/{name}" for path, names in dirs for name in names]
    paths = sorted(set(assets + source_paths(rng, count - len(assets) - 2)))
    root.mkdir(parents=True)
    git(root, "init", "-q")
    (root / "ATTRIBUTION.md").write_text(attribution(rng, dirs))
    (root / ".gitignore").write_text("/target/\n")
    for name in ["scratch/notes.txt", "scratch/new-logo.png", "target/debug/shot.png"]:
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text("untracked\n")
    blob = git(root, "hash-object", "-w", "--stdin", text="stub\n")
    listing = "".join(f"100644 {blob}\t{p}\n" for p in paths)
    git(root, "update-index", "--index-info", text=listing)
    git(root, "add", "ATTRIBUTION.md", ".gitignore")


if __name__ == "__main__":
    main()
