#!/usr/bin/env python3
"""Prints hyperfine results as a Markdown table of medians and ratios:
summarize.py TITLE TARGET RESULT.json...

The results are rounds of the same commands; each command's times from all
rounds are pooled before its median is taken. The first command is the
reference (the floor, or the tool that ordel must not be slower than): every
row shows its median against it, and the rows after the first ordel row
also against that row. When TARGET is not empty, a line after the table
says for each ordel row whether its ratio is at most TARGET.
"""
import json
import statistics
import sys


def duration(seconds):
    return f"{seconds * 1000:.1f} ms" if seconds < 1 else f"{seconds:.2f} s"


def pooled(files):
    times = {}
    for path in files:
        for result in json.load(open(path))["results"]:
            times.setdefault(result["command"], []).extend(result["times"])
    return times


def main():
    title, target, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    times = pooled(files)
    names = list(times)
    median = {name: statistics.median(times[name]) for name in names}
    reference = names[0]
    ordel = next((name for name in names if name.startswith("ordel")), None)
    print(f"\n{title}\n")
    print(f"| command | median | min | runs | × {reference} | × {ordel} |")
    print("|---|---:|---:|---:|---:|---:|")
    after_ordel = False
    for name in names:
        against_ordel = f"{median[name] / median[ordel]:.2f}" if after_ordel else ""
        after_ordel = after_ordel or name == ordel
        print(f"| {name} | {duration(median[name])} | {duration(min(times[name]))} "
              f"| {len(times[name])} | {median[name] / median[reference]:.2f} | {against_ordel} |")
    if target:
        print()
        for name in names:
            if name.startswith("ordel"):
                ratio = median[name] / median[reference]
                verdict = "met" if ratio <= float(target) else "MISSED"
                print(f"target: {name} ≤ {target} × {reference}: {ratio:.2f}, {verdict}  ")


if __name__ == "__main__":
    main()
