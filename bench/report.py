#!/usr/bin/env python3
"""Turns one bench run's raw results into a Markdown table and an SVG plot of the ratios.

    report.py RESULTS_DIR     reads startup.json, assets.json and store.json there and
                              writes results.md and results.svg beside them
"""
import json
import math
import statistics
import sys
from pathlib import Path

TIME_UNITS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def medians(benchmark_json):
    """Median real time in ms and the counters of every benchmark, by run name."""
    found = {}
    for entry in benchmark_json["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            found[entry["run_name"]] = dict(entry, ms=entry["real_time"] * TIME_UNITS[entry["time_unit"]])
    return found


def ratio(value, baseline):
    return value / baseline if baseline else math.nan


def startup_section(startup):
    by_program = {}
    for run in startup["runs"]:
        by_program.setdefault(run["program"], []).append(run)
    rows = {}
    for name, runs in by_program.items():
        rows[name] = {
            "paint": statistics.median(r["paint_ms"] for r in runs),
            "pss": statistics.median(r["pss_kib"] for r in runs) / 1024,
            "private": statistics.median(r["private_kib"] for r in runs) / 1024,
            "processes": statistics.median(len(r["processes"]) for r in runs),
            "spread": (min(r["paint_ms"] for r in runs), max(r["paint_ms"] for r in runs)),
        }
    app, floor, chromium = rows["ritmora"], rows["floor"], rows["chromium"]
    lines = [
        f"## Start-up to first paint and memory (median of {startup['rounds']} rounds)",
        "",
        "Fresh HOME for every start; first paint is the board's yellow header (floor: its page colour) "
        f"on the Xvfb root window; PSS of the program and every process it started, {startup['settle_ms']} ms "
        "after that paint, and its private part (pages no other process maps, so other WebKit or Chromium "
        "processes on the machine do not lower it).",
        "",
        "| program | first paint (ms) | min-max (ms) | PSS (MiB) | private (MiB) | processes |",
        "|---|---:|---:|---:|---:|---:|",
    ]
    for name, row in rows.items():
        lines.append(f"| {name} | {row['paint']:.0f} | {row['spread'][0]:.0f}-{row['spread'][1]:.0f} "
                     f"| {row['pss']:.1f} | {row['private']:.1f} | {row['processes']:.0f} |")
    ratios = {
        "start-up: ritmora / floor": ratio(app["paint"], floor["paint"]),
        "start-up: ritmora / Chromium": ratio(app["paint"], chromium["paint"]),
        "PSS: ritmora / floor": ratio(app["pss"], floor["pss"]),
        "PSS: ritmora / Chromium": ratio(app["pss"], chromium["pss"]),
        "private memory: ritmora / floor": ratio(app["private"], floor["private"]),
        "private memory: ritmora / Chromium": ratio(app["private"], chromium["private"]),
    }
    lines += ["", "| ratio | value |", "|---|---:|"]
    lines += [f"| {name} | {value:.2f} |" for name, value in ratios.items()]
    return lines, ratios


def asset_section(assets):
    found = medians(assets)
    lines = [
        "## Asset serving (median of the repetitions)",
        "",
        "serveAsset answering each embedded file against BrotliDecoderDecompress of the same stream "
        "into a buffer of the known size.",
        "",
        "| file | plain bytes | serveAsset (µs) | raw decode (µs) | ratio |",
        "|---|---:|---:|---:|---:|",
    ]
    served_total = raw_total = 0.0
    for name, served in sorted(found.items()):
        if not name.startswith("serveAsset/"):
            continue
        key = name[len("serveAsset"):]
        raw = found["BrotliDecoderDecompress" + key]
        served_total += served["ms"]
        raw_total += raw["ms"]
        lines.append(f"| `{key}` | {served['plain_bytes']:.0f} | {served['ms'] * 1e3:.2f} | {raw['ms'] * 1e3:.2f} "
                     f"| {ratio(served['ms'], raw['ms']):.2f} |")
    total = ratio(served_total, raw_total)
    lines.append(f"| all files, one after another | | {served_total * 1e3:.1f} | {raw_total * 1e3:.1f} | {total:.2f} |")
    return lines, {"assets: serveAsset / raw decode": total}


def store_section(store):
    found = medians(store)
    size = found["StoreSave/real_time"]["file_bytes"] / 1e6
    pairs = {"save": ("StoreSave/real_time", "RawSave/real_time"),
             "load": ("StoreLoad/real_time", "RawLoad/real_time")}
    lines = [
        f"## Large store: 100 habits with ten years of daily log ({size:.1f} MB file, median of the repetitions)",
        "",
        "Save: Store::save (serialise, temporary file, fsync, rename, fsync of the directory) against "
        "write + fsync + rename of the same bytes. Load: Store::reload (read, parse) against read alone.",
        "",
        "| operation | store service (ms) | raw (ms) | ratio |",
        "|---|---:|---:|---:|",
    ]
    ratios = {}
    for operation, (service, raw) in pairs.items():
        value = ratio(found[service]["ms"], found[raw]["ms"])
        ratios[f"store {operation}: service / raw"] = value
        lines.append(f"| {operation} | {found[service]['ms']:.2f} | {found[raw]['ms']:.3f} | {value:.2f} |")
    return lines, ratios


def svg_plot(ratios):
    """Horizontal bars on a log scale, with the line at 1 where a figure matches its baseline."""
    label_width, plot_width, bar, gap, top = 260, 420, 22, 10, 40
    values = [v for v in ratios.values() if v > 0 and math.isfinite(v)]
    low = math.floor(math.log10(min(values + [1.0])))
    high = math.ceil(math.log10(max(values + [1.0])))
    if high == low:
        high += 1

    def x(value):
        return label_width + (math.log10(value) - low) / (high - low) * plot_width

    height = top + len(ratios) * (bar + gap) + 30
    width = label_width + plot_width + 70
    parts = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
             'font-family="sans-serif" font-size="13">',
             f'<rect width="{width}" height="{height}" fill="white"/>',
             '<text x="10" y="22" font-size="15" font-weight="bold">Ritmora against its baselines '
             '(ratio, log scale; 1 = same as baseline)</text>']
    for exponent in range(low, high + 1):
        gx = x(10 ** exponent)
        parts.append(f'<line x1="{gx:.1f}" y1="{top - 5}" x2="{gx:.1f}" y2="{height - 25}" '
                     f'stroke="{"#111" if exponent == 0 else "#ccc"}"/>')
        parts.append(f'<text x="{gx:.1f}" y="{height - 10}" text-anchor="middle">{10 ** exponent:g}</text>')
    for i, (name, value) in enumerate(ratios.items()):
        y = top + i * (bar + gap)
        parts.append(f'<text x="{label_width - 8}" y="{y + bar * 0.7:.1f}" text-anchor="end">{name}</text>')
        if not (value > 0 and math.isfinite(value)):
            continue
        start, end = sorted((x(1.0), x(value)))
        colour = "#ffd200" if value >= 1 else "#4a4a4a"
        parts.append(f'<rect x="{start:.1f}" y="{y}" width="{max(end - start, 1):.1f}" height="{bar}" '
                     f'fill="{colour}" stroke="#111"/>')
        parts.append(f'<text x="{max(end, x(1.0)) + 6:.1f}" y="{y + bar * 0.7:.1f}">{value:.2f}</text>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def main():
    results = Path(sys.argv[1])
    lines = ["# Ritmora benchmarks", ""]
    ratios = {}
    for section, source in ((startup_section, "startup.json"), (asset_section, "assets.json"),
                            (store_section, "store.json")):
        section_lines, section_ratios = section(json.loads((results / source).read_text()))
        lines += section_lines + [""]
        ratios.update(section_ratios)
    table = "\n".join(lines)
    (results / "results.md").write_text(table)
    (results / "results.svg").write_text(svg_plot(ratios))
    print(table)


if __name__ == "__main__":
    main()
