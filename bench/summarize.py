#!/usr/bin/env python3
"""Prints hyperfine results as a Markdown table of medians and ratios:
summarize.py TITLE TARGET RESULT.json...

Each result file is one round of the same commands. The first command is
the reference (the floor, or the tool that ordel must not be slower than);
a single command gets its times alone.
A ratio is taken within each round, between commands that ran side by
side, and the table gives the median of those ratios: the machine's load
drifts over a long run, and that falls on both sides of a ratio alike. The
rows after the first ordel row are also compared with it. The CPU columns
use the mean user plus system time of each round, which counts a command's
children too and depends less on the load than the wall time does. When
TARGET is not empty, a line after the table says for each ordel row whether
its ratio is at most TARGET; a TARGET of the form WALL,CPU sets a target
for the ratio of CPU times too.
"""
import json
import statistics
import sys


def duration(seconds):
    return f"{seconds * 1000:.1f} ms" if seconds < 1 else f"{seconds:.2f} s"


def main():
    title, target, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    rounds = [{r["command"]: r for r in json.load(open(path))["results"]} for path in files]
    names = list(rounds[0])
    reference = names[0]
    ordel = next((name for name in names if name.startswith("ordel")), None)

    def pooled(name):
        return [t for r in rounds for t in r[name]["times"]]

    def cpu(result):
        return result["user"] + result["system"]

    def ratio(name, other, measure):
        return statistics.median(measure(r[name]) / measure(r[other]) for r in rounds)

    def wall(result):
        return statistics.median(result["times"])

    print(f"\n{title}\n")
    if len(names) == 1:
        # Nothing to compare with: the times alone.
        times = pooled(reference)
        print("| command | median | min | runs | CPU |\n|---|---:|---:|---:|---:|")
        print(f"| {reference} | {duration(statistics.median(times))} | {duration(min(times))} "
              f"| {len(times)} | {duration(statistics.median(cpu(r[reference]) for r in rounds))} |")
        return
    print(f"| command | median | min | runs | × {reference} | × {ordel} | CPU | CPU × {reference} |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    after_ordel = False
    for name in names:
        against_ordel = f"{ratio(name, ordel, wall):.2f}" if after_ordel else ""
        after_ordel = after_ordel or name == ordel
        cpu_median = statistics.median(cpu(r[name]) for r in rounds)
        print(f"| {name} | {duration(statistics.median(pooled(name)))} "
              f"| {duration(min(pooled(name)))} | {len(pooled(name))} "
              f"| {ratio(name, reference, wall):.2f} | {against_ordel} "
              f"| {duration(cpu_median)} | {ratio(name, reference, cpu):.2f} |")
    if target:
        wall_target, _, cpu_target = target.partition(",")
        print()
        for name in names:
            if name.startswith("ordel"):
                value = ratio(name, reference, wall)
                cpu_value = ratio(name, reference, cpu)
                verdict = "met" if value <= float(wall_target) else "MISSED"
                if cpu_target:
                    cpu_verdict = "met" if cpu_value <= float(cpu_target) else "MISSED"
                    print(f"target: {name} ≤ {wall_target} × {reference}: {value:.2f}, {verdict}; "
                          f"CPU time ≤ {cpu_target} ×: {cpu_value:.2f}, {cpu_verdict}  ")
                else:
                    print(f"target: {name} ≤ {wall_target} × {reference}: {value:.2f}, {verdict} "
                          f"(CPU time: {cpu_value:.2f})  ")


if __name__ == "__main__":
    main()
