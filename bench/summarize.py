#!/usr/bin/env python3
"""Prints hyperfine results as a Markdown table of medians and ratios:
summarize.py TITLE TARGET RESULT.json...

The results are rounds of the same commands; each command's times from all
rounds are pooled before its median is taken. The CPU column is the median
of the rounds' mean user plus system time, which counts the command's
children too and varies less with the machine's load than the wall time. The first command is the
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
    times, cpu = {}, {}
    for path in files:
        for result in json.load(open(path))["results"]:
            times.setdefault(result["command"], []).extend(result["times"])
            cpu.setdefault(result["command"], []).extend(
                [result["user"] + result["system"]] * len(result["times"]))
    return times, cpu


def main():
    title, target, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    times, cpu = pooled(files)
    names = list(times)
    median = {name: statistics.median(times[name]) for name in names}
    cpu_median = {name: statistics.median(cpu[name]) for name in names}
    reference = names[0]
    ordel = next((name for name in names if name.startswith("ordel")), None)
    print(f"\n{title}\n")
    print(f"| command | median | min | runs | × {reference} | × {ordel} | CPU | CPU × {reference} |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    after_ordel = False
    for name in names:
        against_ordel = f"{median[name] / median[ordel]:.2f}" if after_ordel else ""
        after_ordel = after_ordel or name == ordel
        print(f"| {name} | {duration(median[name])} | {duration(min(times[name]))} "
              f"| {len(times[name])} | {median[name] / median[reference]:.2f} | {against_ordel} "
              f"| {duration(cpu_median[name])} | {cpu_median[name] / cpu_median[reference]:.2f} |")
    if target:
        print()
        for name in names:
            if name.startswith("ordel"):
                ratio = median[name] / median[reference]
                verdict = "met" if ratio <= float(target) else "MISSED"
                cpu_ratio = cpu_median[name] / cpu_median[reference]
                print(f"target: {name} ≤ {target} × {reference}: {ratio:.2f}, {verdict} "
                      f"(CPU time: {cpu_ratio:.2f})  ")


if __name__ == "__main__":
    main()
