#!/usr/bin/env python3
"""Runs every benchmark program in a build's bench/ folder and writes the report.

Usage: report.py BENCH_FOLDER REPORT_FILE NOTES_FILE

Each program prints its own figures and its peer's; this script reads them back from
that text, so a benchmark stays a plain program anyone can run by hand.
"""
import datetime
import os
import re
import subprocess
import sys

TIMEOUT_S = 900


def number(pattern, text):
    match = re.search(pattern, text)
    return float(match.group(1)) if match else None


def ms(value):
    return "—" if value is None else (f"{value:.3f} ms" if value < 10 else f"{value:.1f} ms")


def mib(kib):
    return "—" if kib is None else f"{kib / 1024:.1f} MiB"


class Row:
    def __init__(self, figure, target, ours, peer, ratio, limit):
        self.figure, self.target, self.ours, self.peer = figure, target, ours, peer
        self.ratio, self.limit = ratio, limit

    def verdict(self):
        if self.ratio is None:
            return "not measured"
        if self.limit is None:
            return "reference"
        return "met" if self.ratio <= self.limit else "**missed**"


def inventory_rows(out):
    ours = number(r"inventory and survey.*?: ([\d.]+) ms", out)
    wait = number(r"scan wait ([\d.]+) ms", out)
    peer = number(r"nmcli -t device wifi list --rescan no.*?: ([\d.]+) ms", out)
    ratio = ours / peer if ours and peer else None
    detail = f" (scan wait {wait:.1f} ms of it)" if wait is not None else ""
    return [Row("Survey of 500 networks (inventory and scan)", "≤ 1.0 × nmcli",
                ms(ours) + detail, "nmcli -t device wifi list --rescan no: " + ms(peer), ratio, 1.0)]


def netsh_rows(out):
    ours = number(r"netsh interface set interface Wi-Fi disabled: median ([\d.]+) ms", out)
    peer = number(r"nmcli radio wifi off: +median ([\d.]+) ms", out)
    ratio = ours / peer if ours and peer else None
    return [Row("One stand-in command (netsh … Wi-Fi disabled)", "≤ 1.0 × nmcli",
                ms(ours), "nmcli radio wifi off: " + ms(peer), ratio, 1.0)]


def recall_rows(out):
    ours = number(r"recalls: median ([\d.]+) ms", out)
    ratio = ours / 2.0 if ours is not None else None
    return [Row("Password recall, 1,000 SSIDs stored (median per call)", "≤ 2 ms",
                ms(ours), "fixed budget 2 ms (a keystroke)", ratio, 1.0)]


def picker_rows(out):
    rows = []
    for label, figure in (("full paint", "Drop-down paint, 1,000 rows (list, header, bars)"),
                          ("thumb-drag step", "Drop-down thumb-drag step, 1,000 rows")):
        ours = number(re.escape(label) + r".*?median +([\d.]+) ms", out)
        ratio = ours / 16.0 if ours is not None else None
        rows.append(Row(figure, "≤ 16 ms", ms(ours), "fixed budget 16 ms (a 60 Hz frame)", ratio, 1.0))
    return rows


def region_rows(out):
    rows = []
    for block in re.split(r"\n(?=\S)", out.strip()):
        head = re.match(r"(.+?), (\d+x\d+), (\d+) rectangles", block)
        ours = number(r"CreateRegionFromBitmap: +([\d.]+) ms", block)
        peer = number(r"QRegion: +([\d.]+) ms", block)
        if not head:
            continue
        ratio = ours / peer if ours and peer else None
        rows.append(Row(f"`CreateRegionFromBitmap`, {head.group(1)} {head.group(2)} "
                        f"({head.group(3)} rectangles)", "≤ 1.0 × Qt",
                        ms(ours), "QImage mask → QBitmap → QRegion: " + ms(peer), ratio, 1.0))
    return rows


def startup_rows(out):
    ours = number(r"tolvane: +([\d.]+) ms", out)
    stock = number(r"stock widgets window: +([\d.]+) ms", out)
    peer = number(r"minimal window, Japanese text: +([\d.]+) ms", out)
    ratio = ours / stock if ours and stock else None
    reference = ours / peer if ours and peer else None
    ready = number(r"tolvane ready: +([\d.]+) ms", out)
    ready_peer = number(r"(?s)tolvane ready:.*?minimal window, Japanese text: +([\d.]+) ms", out)
    nmcli = number(r"nmcli device wifi list --rescan yes: +([\d.]+) ms", out)
    net = ready - ready_peer if ready is not None and ready_peer is not None else None
    ready_ratio = net / nmcli if net is not None and nmcli else None
    return [Row("First paint while a 3 s scan runs, default scenario", "≤ 1.05 × stock-widgets window", ms(ours),
                f"the same stock Qt widgets, unskinned, same size: {ms(stock)}", ratio, 1.05),
            Row("First paint while a 3 s scan runs, against the minimal window (reference)", "none", ms(ours),
                f"minimal Qt Widgets window with one line of Japanese text: {ms(peer)}", reference, None),
            Row("Inventory ready over 500 networks (last survey line), less the minimal window's first paint",
                "≤ 1.0 × nmcli", f"{ms(ready)} − {ms(ready_peer)} = {ms(net)}",
                "nmcli device wifi list --rescan yes: " + ms(nmcli), ready_ratio, 1.0)]


def memory_rows(out):
    ours = number(r"tolvane: +(\d+) KiB", out)
    stock = number(r"stock widgets window: +(\d+) KiB", out)
    peer = number(r"one line of Japanese text: +(\d+) KiB", out)
    empty = number(r"empty minimal window: +(\d+) KiB", out)
    ratio = ours / stock if ours and stock else None
    reference = ours / peer if ours and peer else None
    aside = f" (the empty minimal window: {mib(empty)})" if empty else ""
    return [Row("Peak memory (VmHWM) after start-up, 500 networks", "≤ 1.05 × stock-widgets window",
                mib(ours), "the same stock Qt widgets, unskinned, same size: " + mib(stock), ratio, 1.05),
            Row("Peak memory after start-up, against the minimal window (reference)", "none", mib(ours),
                "minimal Qt Widgets window with one line of Japanese text: " + mib(peer) + aside,
                reference, None)]


# Program, what it measures, how its text becomes rows.
BENCHMARKS = [
    ("inventory_bench", inventory_rows),
    ("bench_netsh", netsh_rows),
    ("bench_recall", recall_rows),
    ("picker_paint_bench", picker_rows),
    ("region_bench", region_rows),
    ("startup_bench", startup_rows),
    ("memory_bench", memory_rows),
]


def run_program(path):
    """The program's standard output and its exit code ("timeout" when it overran)."""
    try:
        run = subprocess.run([path], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=TIMEOUT_S)
        return run.stdout.decode(errors="replace"), run.returncode
    except subprocess.TimeoutExpired as timeout:
        return (timeout.stdout or b"").decode(errors="replace"), "timeout"


def cpu_model():
    with open("/proc/cpuinfo") as cpuinfo:
        for line in cpuinfo:
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    return "unknown"


def load_average():
    with open("/proc/loadavg") as loadavg:
        return " ".join(loadavg.read().split()[:3])


def main():
    folder, report, notes_file = sys.argv[1:4]
    started = datetime.datetime.now().astimezone()
    load_before = load_average()
    rows, outputs = [], []
    for program, parse in BENCHMARKS:
        path = os.path.join(folder, program)
        if not os.access(path, os.X_OK):
            outputs.append((program, "(not built in this tree)", None))
            print(f"bench: {program} is not built here; skipped", flush=True)
            continue
        print(f"bench: running {program}", flush=True)
        out, code = run_program(path)
        print(out, end="", flush=True)
        outputs.append((program, out, code))
        rows.extend(parse(out))
    load_after = load_average()

    lines = ["# Benchmark report", "",
             "Written by `scripts/bench` (Release build in `build-bench/`); every peer was measured in the",
             "same run as the figure it is compared with. Ratio: ours over the peer (or over the budget",
             "the target allows); the target column says what the ratio may be at most.", "",
             f"- Date: {started:%Y-%m-%d %H:%M %Z}",
             f"- Machine: nproc {len(os.sched_getaffinity(0))}, {cpu_model()}",
             f"- Load average (1, 5, 15 min) before the run: {load_before}; after: {load_after}",
             "", "| figure | ours | target | peer (same run) | ratio | |", "|---|---|---|---|---|---|"]
    for row in rows:
        ratio = "—" if row.ratio is None else f"{row.ratio:.2f}"
        limit = "" if row.limit is None else " (ratio ≤ 1.0)" if row.limit == 1.0 else f" (ratio ≤ {row.limit})"
        lines.append(f"| {row.figure} | {row.ours} | {row.target}{limit} | {row.peer} | {ratio} "
                     f"| {row.verdict()} |")
    missing = [program for program, _, code in outputs if code is None]
    if missing:
        lines += ["", "Not built in this tree, so not in the table: " + ", ".join(f"`{p}`" for p in missing) + "."]
    failed = [f"`{program}` ({code})" for program, _, code in outputs if code not in (None, 0)]
    if failed:
        lines += ["", "Ended with a failure: " + ", ".join(failed) + "; see its output below."]
    if os.path.exists(notes_file):
        with open(notes_file) as notes:
            lines += ["", notes.read().rstrip()]
    lines += ["", "## Output of each program", ""]
    for program, out, code in outputs:
        if code is None:
            continue
        lines += [f"### {program}", "", "```", out.rstrip(), "```", ""]
    with open(report, "w") as handle:
        handle.write("\n".join(lines).rstrip() + "\n")
    print(f"bench: wrote {report}")


if __name__ == "__main__":
    main()
