#!/usr/bin/env python3
"""The restart's timings on the real Wi-Fi stack (the realwifi test label's guest),
against the fixed pauses the restart waits.

Usage: realwifi_timings.py [--into REPORT] TIMINGS.jsonl...

Each realwifi case adds a line per restart to build/tests/realwifi/output/timings.jsonl
(kept across runs). This prints, per kind of restart, the time from the restart
button to the final box and to the network back, and how long after the seventh
command the device was connected, as medians with their range over every run. With
--into it also puts that section into the benchmark report, in place of the one there.
"""
import json
import statistics
import sys

HEADING = "## Restart on the real Wi-Fi stack"
# What the restart waits after its seventh command before it looks (the pause of the
# last command); the device should be back within it. The result check then waits up
# to 15 s for the network to come back by itself, and after activating it again up to
# 20 s more.
PAUSE_AFTER_STEP7_S = 5.0
BY_ITSELF_S = PAUSE_AFTER_STEP7_S + 15.0
AFTER_RECONNECT_S = BY_ITSELF_S + 20.0


def spread(values):
    values = [v for v in values if v is not None]
    if not values:
        return "—"
    if len(values) == 1:
        return f"{values[0]:.1f} s"
    return f"{statistics.median(values):.1f} s ({min(values):.1f}–{max(values):.1f})"


def section(records):
    by_restart = {}
    for record in records:
        by_restart.setdefault(record["restart"], []).append(record)
    dates = sorted(record["date"] for record in records)
    lines = [HEADING, "",
             "Measured by the `realwifi` test label (tests/realwifi): a Debian 12 guest under qemu (TCG, no",
             "hardware virtualisation) with `mac80211_hwsim` radios, hostapd access points and NetworkManager",
             "with wpa_supplicant; the program runs on the host against the guest's bus, on a machine with two",
             "shared cores. Figures are medians with their range, over "
             f"{len({r['date'] for r in records})} case runs from {dates[0][:10]} to {dates[-1][:10]}.",
             "\"After step 7\" is measured from the end of the seventh command; the restart then waits "
             f"{PAUSE_AFTER_STEP7_S:.0f} s before its result check.", "",
             "| restart | runs | button → final box | button → network back | after step 7 → connected "
             f"| back within the {PAUSE_AFTER_STEP7_S:.0f} s pause |",
             "|---|---|---|---|---|---|"]
    for restart, rows in by_restart.items():
        after = [r.get("step7_to_connected_s") for r in rows]
        known = [a for a in after if a is not None]
        within = f"{sum(a <= PAUSE_AFTER_STEP7_S for a in known)} of {len(rows)}" if known else "—"
        final = [r.get("restart_to_final_box_s", r.get("restart_to_exit_s")) for r in rows]
        lines.append(f"| {restart} | {len(rows)} | {spread(final)} | "
                     f"{spread([r.get('restart_to_connected_s') for r in rows])} | {spread(after)} | {within} |")
    back = [r["step7_to_connected_s"] for r in records if r.get("step7_to_connected_s") is not None]
    if back:
        def within(limit):
            return sum(value <= limit for value in back)
        lines += ["", f"Of {len(back)} restarts that came back, {within(PAUSE_AFTER_STEP7_S)} were connected within the "
                  f"{PAUSE_AFTER_STEP7_S:.0f} s pause after step 7, {within(BY_ITSELF_S)} within the result check's "
                  f"wait for the network to come back by itself ({BY_ITSELF_S:.0f} s after step 7), and "
                  f"{within(AFTER_RECONNECT_S)} within its wait after activating it again ({AFTER_RECONNECT_S:.0f} s)."]
    lines += ["", "A restart from the command line is timed from its start to its exit. A wrong key never",
              "connects, so it has no time back."]
    return "\n".join(lines) + "\n"


def into(report_path, text):
    with open(report_path, encoding="utf-8") as report:
        report_text = report.read()
    if HEADING in report_text:
        start = report_text.index(HEADING)
        end = report_text.find("\n## ", start + len(HEADING))
        report_text = report_text[:start] + text + (report_text[end:] if end >= 0 else "")
    else:
        anchor = report_text.find("\n## Output of each program")
        if anchor < 0:
            report_text = report_text.rstrip("\n") + "\n\n" + text
        else:
            report_text = report_text[:anchor + 1] + text + "\n" + report_text[anchor + 1:]
    with open(report_path, "w", encoding="utf-8") as report:
        report.write(report_text)


def main(argv):
    report = None
    if argv[:1] == ["--into"]:
        report, argv = argv[1], argv[2:]
    if not argv:
        sys.exit(__doc__)
    records = []
    for path in argv:
        with open(path, encoding="utf-8") as timings:
            records += [json.loads(line) for line in timings if line.strip()]
    if not records:
        sys.exit("realwifi_timings: no timings recorded yet (run ctest -L realwifi)")
    text = section(records)
    print(text, end="")
    if report:
        into(report, text)


if __name__ == "__main__":
    main(sys.argv[1:])
