#!/usr/bin/env python3
"""Prints the microbenchmark medians (Google Benchmark JSON output) as a
Markdown table, and the figures the targets are about: the metadata reading
rate and the speed-up of the indexed matching over the literal rule.
summarize_micro.py RESULT.json"""
import json
import sys


UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def duration(row):
    seconds = row["cpu_time"] * UNIT[row["time_unit"]]
    for unit, size in (("s", 1.0), ("ms", 1e-3), ("µs", 1e-6)):
        if seconds >= size:
            return f"{seconds / size:.3g} {unit}"
    return f"{seconds / 1e-9:.3g} ns"


def rate(row):
    if "bytes_per_second" in row:
        return f"{row['bytes_per_second'] / 1e6:.0f} MB/s"
    if "items_per_second" in row:
        return f"{row['items_per_second'] / 1e6:.3f} M/s"
    return ""


def main():
    rows = [b for b in json.load(open(sys.argv[1]))["benchmarks"]
            if b.get("aggregate_name", "median") == "median"]
    median = {row["run_name"]: row for row in rows}
    print("\n| microbenchmark | median CPU time | rate |\n|---|---:|---:|")
    for name, row in median.items():
        print(f"| {name} | {duration(row)} | {rate(row)} |")
    print()
    if "read_metadata" in median:
        speed = median["read_metadata"]["bytes_per_second"] / 1e6
        print(f"target: metadata reading ≥ 250 MB/s: {speed:.0f} MB/s, "
              f"{'met' if speed >= 250 else 'MISSED'}  ")
    for repo in ("repo_100k", "repo_1m"):
        indexed = median.get(f"unattributed_assets/{repo}")
        literal = next((r for n, r in median.items() if n.startswith(f"literal_rule/{repo}/")), None)
        if indexed and literal:
            ratio = indexed["items_per_second"] / literal["items_per_second"]
            print(f"target: matching on {repo} ≥ 100 × the literal rule: {ratio:.0f} ×, "
                  f"{'met' if ratio >= 100 else 'MISSED'}  ")


if __name__ == "__main__":
    main()
