#!/usr/bin/env python3
"""Turns one bench run's raw results into a Markdown table and two plots.

    report.py RESULTS_DIR     reads startup.json, tick.json, message.json, assets.json and store.json there and
                              writes results.md, ratios.png (each figure against its baseline)
                              and scale.png (cost against the size of the collection) beside them

Every ratio is taken within a round (programs or sizes measured side by side), then summarised
as the median of the rounds with their interquartile range.
"""
import json
import statistics
import sys
from pathlib import Path

from history.make_store import parse_size, size_label

TIME_UNITS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
MIB = 1024


def spread(values):
    """Median, first and third quartile."""
    values = sorted(values)
    if len(values) < 2:
        return values[0], values[0], values[0]
    q1, median, q3 = statistics.quantiles(values, n=4, method="inclusive")
    return median, q1, q3


def show(values, digits=0):
    values = list(values)
    # A program left out of the run (measure.py --programs) has no figures.
    if not values:
        return "—"
    median, q1, q3 = spread(values)
    return f"{median:.{digits}f} ({q1:.{digits}f}–{q3:.{digits}f})"


def ordered_sizes(sizes):
    """By habits, then years: the history sizes first, then the larger collections."""
    return sorted(set(sizes), key=lambda size: parse_size(size)[::-1])


def paired(numerators, denominators):
    """Per-round ratios of two {round: value} maps, over the rounds both have."""
    return [numerators[r] / denominators[r] for r in numerators if r in denominators and denominators[r]]


class Startup:
    def __init__(self, data):
        self.data = data
        self.sizes = ordered_sizes(run["size"] for run in data["runs"] if run["size"] is not None)
        self.by = {}
        for run in data["runs"]:
            self.by.setdefault((run["program"], run["size"]), {})[run["round"]] = run

    def values(self, program, size, field):
        """{round: field(run)} over the runs that have the field: memory is read in the first rounds only."""
        found = {}
        for r, run in self.by.get((program, size), {}).items():
            try:
                found[r] = field(run)
            except KeyError:
                pass
        return found

    @staticmethod
    def painted(run):
        return run["paint_ms"]

    @staticmethod
    def host(run):
        """Private_Dirty of the ritmora process alone, without its WebKit helpers."""
        return run["host_private_dirty_kib"]

    def section(self):
        painted, dirty, pss = Startup.painted, (lambda r: r["private_dirty_kib"] / MIB), (lambda r: r["pss_kib"] / MIB)
        lines = [
            f"## Start-up and memory ({self.data['rounds']} rounds)",
            "",
            "Fresh HOME for every start. Painted: the yellow header and the grey rows of \"Done today\" "
            "both on the Xvfb root window (floor: its page colour). Header first: how long the header stood "
            "before the rows joined it (painted-ritmora-before-rows.png shows that screen when it happened). Memory of the program and every process it started, "
            f"{self.data['settle_ms'] / 1000:g} s after that paint, in the first {self.data['memory_rounds']} "
            "rounds. Median (interquartile range).",
            "",
            "| size | program | painted (ms) | header first (ms) | Private_Dirty (MiB) | PSS (MiB) |",
            "|---:|---|---:|---:|---:|---:|",
        ]
        for program in ("floor", "vue"):
            if (program, None) not in self.by:
                continue
            lines.append(f"| — | {program} | {show(self.values(program, None, painted).values())} | "
                         f"| {show(self.values(program, None, dirty).values(), 1)} "
                         f"| {show(self.values(program, None, pss).values(), 1)} |")
        for size in self.sizes:
            for program in ("ritmora", "content", "nojit", "chromium", "static"):
                if (program, size) not in self.by:
                    continue
                gap = self.values(program, size, lambda r: r["colour_ms"][1] - r["colour_ms"][0])
                lines.append(f"| {size_label(size)} | {program} | {show(self.values(program, size, painted).values())} "
                             f"| {show(gap.values())} | {show(self.values(program, size, dirty).values(), 1)} "
                             f"| {show(self.values(program, size, pss).values(), 1)} |")
        lines += ["", "Ratios, paired within each round: median (interquartile range).", "",
                  "| size | start-up / floor | / content | / Chromium | Private_Dirty / floor | / content "
                  "| / Chromium | PSS / floor |",
                  "|---:|---:|---:|---:|---:|---:|---:|---:|"]
        ratios = {}
        for size in self.sizes:
            cells = []
            for field, baselines in ((painted, ("floor", "content", "chromium")),
                                     (dirty, ("floor", "content", "chromium")), (pss, ("floor",))):
                mine = self.values("ritmora", size, field)
                for baseline in baselines:
                    theirs = self.values(baseline, None if baseline == "floor" else size, field)
                    cells.append(paired(mine, theirs))
            lines.append(f"| {size_label(size)} | " + " | ".join(show(c, 2) for c in cells) + " |")
            ratios[size] = cells
        lines += self.against_smallest(painted, dirty)
        lines += self.static_board(painted)
        store_bytes = self.data["store_bytes"]
        base = self.values("ritmora", "0", self.host) if "0" in self.sizes else None
        if base:
            lines += ["", "The host's own memory for the store: Private_Dirty of the ritmora process above the "
                      "empty-history one, against the size of store.bin.", "",
                      "| size | store.bin (MB) | host Private_Dirty (MiB) | growth / file size |",
                      "|---:|---:|---:|---:|"]
            for size in self.sizes:
                host = self.values("ritmora", size, self.host)
                growth = [(host[r] - base[r]) * 1024 / store_bytes[size] for r in host if r in base]
                cells = show(growth, 2) if size != "0" else "—"
                lines.append(f"| {size_label(size)} | {store_bytes[size] / 1e6:.2f} "
                             f"| {show([v / MIB for v in host.values()], 1)} | {cells} |")
        return lines + self.process_lines(), ratios

    def growth(self, size, field):
        """Ritmora at `size` against itself with no history, paired within each round."""
        return paired(self.values("ritmora", size, field), self.values("ritmora", self.sizes[0], field))

    def against_smallest(self, painted, dirty):
        lines = ["", f"Each size against {size_label(self.sizes[0])} of Ritmora itself, paired within each round.", "",
                 "| size | start-up | Private_Dirty |", "|---:|---:|---:|"]
        for size in self.sizes[1:]:
            lines.append(f"| {size_label(size)} | {show(self.growth(size, painted), 2)} "
                         f"| {show(self.growth(size, dirty), 2)} |")
        return lines

    @staticmethod
    def process(name):
        """Private_Dirty of the run's processes whose name starts with `name`, in MiB."""
        return lambda run: sum(p["private_dirty_kib"] for p in run["processes"] if p["name"].startswith(name)) / MIB

    def process_lines(self):
        """Where the memory sits: the program's own process and the engine's two."""
        rows = [("floor", None, "floor_window"), ("vue", None, "floor_window")]
        rows += [(program, size, "ritmora" if program in ("ritmora", "baseline") else "floor_window")
                 for size in self.sizes for program in ("ritmora", "baseline", "content", "nojit", "static")]
        rows = [row for row in rows if self.values(row[0], row[1], Startup.process(row[2]))]
        if not rows:
            return []
        lines = ["", "Private_Dirty of each process (MiB), and the whole against the floor's paired in each round. "
                 "vue: the bare window showing only the Vue runtime mounting one empty component; static: the "
                 "board's document without its scripts; nojit: the content floor with the JIT off.", "",
                 "| size | program | its own process | web process | network process | all / floor |",
                 "|---:|---|---:|---:|---:|---:|"]
        floor = self.values("floor", None, lambda r: r["private_dirty_kib"])
        for program, size, own in rows:
            cells = [show(self.values(program, size, Startup.process(name)).values(), 1)
                     for name in (own, "WebKitWebProces", "WebKitNetworkPr")]
            whole = paired(self.values(program, size, lambda r: r["private_dirty_kib"]), floor)
            lines.append(f"| {'—' if size is None else size_label(size)} | {program} | " + " | ".join(cells) +
                         f" | {show(whole, 2)} |")
        return lines


    def static_board(self, painted):
        """The static board against the floor and Chromium: what the engine alone needs for it."""
        if not any(program == "static" for program, _ in self.by):
            return []
        lines = ["", "The board as Ritmora painted it, served as a page without script (its document, stylesheet "
                 "and font) in the bare window: the least this engine needs to paint that board. Paired ratios.", "",
                 "| size | static / floor | static / Chromium | ritmora / static |", "|---:|---:|---:|---:|"]
        for size in self.sizes:
            static = self.values("static", size, painted)
            cells = [paired(static, self.values("floor", None, painted)),
                     paired(static, self.values("chromium", size, painted)),
                     paired(self.values("ritmora", size, painted), static)]
            lines.append(f"| {size_label(size)} | " + " | ".join(show(c, 2) if c else "—" for c in cells) + " |")
        return lines


VIEWS = {"analytics": "Analytics", "list": "the habit list", "import": "Import", "form": "the form (Add)"}


class Tick:
    def __init__(self, data):
        self.data = data
        self.sizes = ordered_sizes(t["size"] for t in data["ticks"])

    def values(self, kind, size, field):
        return {t["round"]: t[field] for t in self.data["ticks"]
                if t["kind"] == kind and t["size"] == size and field in t}

    def growth(self, kind, size, field):
        """This size against the smallest, paired within each round."""
        return paired(self.values(kind, size, field), self.values(kind, self.sizes[0], field))

    def section(self):
        fields = ("page_ms", "screen_ms", "disk_ms", "longest_frame_ms", "longest_task_ms")
        lines = [
            f"## The tick ({self.data['rounds']} rounds, sizes side by side)",
            "",
            "Page: performance.now() from the click event to the layout of the frame after it. Screen: an XTest "
            "click to the first changed pixels of the row. Disk: the same click to store.bin being replaced. "
            f"Longest frame: the longest gap between frames in the {self.data['frames_ms'] / 1000:g} s after "
            "the click; longest task: the longest gap in a chain of zero-delay timers over the same time, "
            "which only the page's own work widens. First: the first tick after start, "
            f"{self.data.get('first_rounds', 0)} fresh starts per size, one second after the board is painted. "
            "Median (interquartile range), ms.",
            "",
            "| size | toggle | page | screen | disk | longest frame | longest task |",
            "|---:|---|---:|---:|---:|---:|---:|",
        ]
        for size in self.sizes:
            for kind in ("first", "tick", "untick"):
                cells = [self.values(kind, size, f).values() for f in fields]
                if any(cells):
                    lines.append(f"| {size_label(size)} | {kind} | " +
                                 " | ".join(show(c, 1) if c else "—" for c in cells) + " |")
        lines += ["", "The floor under the longest frame, in the same windows and rounds: the longest gap "
                  f"between frames in {self.data['frames_ms'] / 1000:g} s with no input at all (idle), and after "
                  "one heading changes colour (trivial), against which the longest frame after a tick is paired; "
                  "the first tick, from other starts, against the median idle. Median (interquartile range).", "",
                  "| size | idle (ms) | trivial (ms) | tick / idle | tick / trivial | first tick / idle |",
                  "|---:|---:|---:|---:|---:|---:|"]
        for size in self.sizes:
            tick = self.values("tick", size, "longest_frame_ms")
            idle = self.values("idle", size, "longest_frame_ms")
            trivial = self.values("trivial", size, "longest_frame_ms")
            lines.append(f"| {size_label(size)} | {show(idle.values(), 1)} | {show(trivial.values(), 1)} "
                         f"| {show(paired(tick, idle), 2)} | {show(paired(tick, trivial), 2)} "
                         f"| {show(self.first_against_idle(size), 2)} |")
        first = self.sizes[0]
        lines += ["", f"Each size against {size_label(first)}, paired within each round.", "",
                  "| size | page / page | screen / screen |", "|---:|---:|---:|"]
        ratios = {}
        for size in self.sizes[1:]:
            cells = [self.growth("tick", size, f) for f in ("page_ms", "screen_ms")]
            ratios[size] = cells
            lines.append(f"| {size_label(size)} | " + " | ".join(show(c, 2) for c in cells) + " |")
        lines += self.view_lines()
        lines += ["", "The page-to-host message path on its own, timed in the page: storeSet of the whole "
                  "collection through the bridge (text, parse, copy, reply), a storeGet of a short key, "
                  "JSON.stringify of the collection, and the hand-over: the page's own time to pass the "
                  "call's text on when it has it already, which is the engine's postMessage. "
                  "Median (interquartile range), ms.", "",
                  "| size | collection (KB) | storeSet habits | storeGet init | stringify | hand-over |",
                  "|---:|---:|---:|---:|---:|---:|"]
        for size in self.sizes:
            message = self.data["messages"][size]
            handover = show(message["handover"], 1) if "handover" in message else "—"
            lines.append(f"| {size_label(size)} | {message['bytes'] / 1e3:.0f} | {show(message['write'], 1)} "
                         f"| {show(message['empty'], 1)} | {show(message['stringify'], 1)} | {handover} |")
        kept = [size_label(size) for size, same in self.data["layout_kept"].items() if not same]
        lines += ["", "Saved store.bin equal to the generated one after the last untick: " +
                  ("yes, at every size." if not kept else f"NO at {', '.join(kept)}.")]
        return lines, ratios

    def first_against_idle(self, size):
        idle = list(self.values("idle", size, "longest_frame_ms").values())
        if not idle:
            return []
        floor = spread(idle)[0]
        return [v / floor for v in self.values("first", size, "longest_frame_ms").values()]

    def view_lines(self):
        if not any(self.values(view, size, "open_ms") for view in VIEWS for size in self.sizes):
            return []
        lines = ["", "Opening each view from the board: from the route's change (what its link does) to the "
                 "layout of the first frame showing the view's content, and the longest frame in the "
                 f"{self.data.get('view_after_ms', 1000) / 1000:g} s after that; each size against "
                 f"{size_label(self.sizes[0])}, paired within each round. Median (interquartile range).", "",
                 "| view | size | open (ms) | longest frame after (ms) | open / smallest |",
                 "|---|---:|---:|---:|---:|"]
        for view, name in VIEWS.items():
            for size in self.sizes:
                opened = self.values(view, size, "open_ms")
                after = self.values(view, size, "longest_frame_ms")
                growth = show(self.growth(view, size, "open_ms"), 2) if size != self.sizes[0] else "—"
                lines.append(f"| {name} | {size_label(size)} | {show(opened.values(), 1)} | {show(after.values(), 1)} "
                             f"| {growth} |")
        return lines


def medians(benchmark_json):
    """Median real time in ms and the counters of every benchmark, by run name."""
    found = {}
    for entry in benchmark_json["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            found[entry["run_name"]] = dict(entry, ms=entry["real_time"] * TIME_UNITS[entry["time_unit"]])
    return found


def asset_section(assets):
    found = medians(assets)
    lines = [
        "## Asset serving (median of the repetitions)",
        "",
        "serveAsset answering each embedded file against BrotliDecoderDecompress of the same stream "
        "into a buffer of the known size, paired: both in the same rounds, in alternating order. The "
        "ratio is the median of the rounds' ratios with its interquartile range.",
        "",
        "| file | plain bytes | serveAsset (µs) | raw decode (µs) | ratio |",
        "|---|---:|---:|---:|---:|",
    ]

    def row(label, paired):
        return (f"| {label} | {paired['plain_bytes']:.0f} | {paired['serve_ms'] * 1e3:.2f} "
                f"| {paired['raw_ms'] * 1e3:.2f} | {paired['ratio']:.2f} "
                f"({paired['ratio_q1']:.2f}–{paired['ratio_q3']:.2f}) |")

    for name, paired in sorted(found.items()):
        if name.startswith("serveAsset/"):
            lines.append(row(f"`{name[len('serveAsset'):].removesuffix('/manual_time')}`", paired))
    every = found["serveAllFiles/manual_time"]
    lines.append(row("all files, one after another", every))
    return lines, every["ratio"]


def store_section(store):
    """Every store benchmark: one that pairs its own rounds reports the ratio as counters, else a Store
    one is set against the Raw one of the same name."""
    found = medians(store)
    lines = [
        "## The store (median of the repetitions)",
        "",
        "Each benchmark of the store bench as it names itself, against the same bytes moved with bare "
        "system calls; where the bench pairs its own rounds, the median ratio with its interquartile range.",
        "",
        "| benchmark | file bytes | store (ms) | raw (ms) | ratio |",
        "|---|---:|---:|---:|---:|",
    ]
    ratios = {}
    for name, entry in sorted(found.items()):
        size = entry.get("file_bytes")
        size = "" if size is None else f"{size:.0f}"
        label = name.split("/iterations")[0].replace("/real_time", "").replace("/manual_time", "")
        if "ratio" in entry:
            ratios[label] = entry["ratio"]
            lines.append(f"| {label} | {size} | {entry['store_ms']:.3f} | {entry['raw_ms']:.3f} | {entry['ratio']:.2f} "
                         f"({entry['ratio_q1']:.2f}–{entry['ratio_q3']:.2f}) |")
            continue
        if name.startswith("Raw"):
            continue
        raw = found.get("Raw" + name[len("Store"):]) if name.startswith("Store") else None
        if raw:
            ratios[label] = entry["ms"] / raw["ms"]
        cells = [f"{raw['ms']:.3f}", f"{entry['ms'] / raw['ms']:.2f}"] if raw else ["", ""]
        lines.append(f"| {label} | {size} | {entry['ms']:.3f} | " + " | ".join(cells) + " |")
    return lines, ratios


def message_section(message):
    """The host's side of a page call at each history size, against one bare parse of its text."""
    found = medians(message)
    by_size = {}
    for name, entry in found.items():
        kind, store_name = name.split("/")[:2]  # e.g. "HostStoreSet", "store-10x300"
        by_size.setdefault(store_name.removeprefix("store-"), {})[kind] = entry
    lines = [
        "## The host's message path (median of the repetitions)",
        "",
        "The text of a page call through the composition root's dispatcher (parse, access check, store "
        "operation, reply; for storeGet also the reply as text) until the reply is ready, without a desktop, "
        "against one bare nlohmann parse of the storeSet text. A tick's storeSet sends the list with one "
        "record's log a day longer than the write before; the same list sends it unchanged.",
        "",
        "| size | message (KB) | storeSet after a tick (ms) | storeSet of the same list (ms) | storeGet habits (ms) "
        "| bare parse (ms) | tick's storeSet / parse |",
        "|---:|---:|---:|---:|---:|---:|---:|",
    ]
    ratios = {}
    for size in ordered_sizes(by_size):
        kinds = by_size[size]
        tick, write, read, parse = (kinds[kind] for kind in ("HostStoreSetTick", "HostStoreSet", "HostStoreGet",
                                                             "ParseOnly"))
        ratios[size] = tick["ms"] / parse["ms"]
        lines.append(f"| {size_label(size)} | {write['message_bytes'] / 1e3:.0f} | {tick['ms']:.2f} | {write['ms']:.2f} "
                     f"| {read['ms']:.2f} | {parse['ms']:.2f} | {ratios[size]:.2f} |")
    return lines, ratios


def targets_section(startup, start_ratios, tick, tick_ratios, asset_ratio, store_ratios):
    """Each target of the tracker's performance work beside what this run measured."""
    rows = []  # (target, bound, median, met)

    def add(target, bound, value, at_most=True):
        if value is not None:
            rows.append((target, f"{'≤' if at_most else '≥'} {bound:g}", value,
                         value <= bound if at_most else value >= bound))

    def median(values):
        values = list(values)
        return spread(values)[0] if values else None

    smallest = tick.sizes[0]
    for size in tick.sizes[1:]:
        _, habits = parse_size(size)
        bound = 1.5 if habits == parse_size(smallest)[1] else 2
        for view, name in VIEWS.items():
            add(f"opening {name}, {size_label(size)} / {size_label(smallest)}", bound,
                median(tick.growth(view, size, "open_ms")))
    for size in tick.sizes:
        for view, name in VIEWS.items():
            add(f"opening {name} at {size_label(size)} (ms)", 50, median(tick.values(view, size, "open_ms").values()))
    for size in tick.sizes:
        tick_frame = tick.values("tick", size, "longest_frame_ms")
        add(f"longest frame after a tick / idle at {size_label(size)}", 1.25,
            median(paired(tick_frame, tick.values("idle", size, "longest_frame_ms"))))
        add(f"longest frame after the first tick / idle at {size_label(size)}", 1.25,
            median(tick.first_against_idle(size)))
    for size in tick.sizes[1:]:
        add(f"tick in the page, {size_label(size)} / {size_label(smallest)}", 1.25,
            median(tick_ratios[size][0]))
    painted, dirty = Startup.painted, (lambda r: r["private_dirty_kib"])
    for size in startup.sizes[1:]:
        add(f"start-up, {size_label(size)} / {size_label(startup.sizes[0])}", 1.3,
            median(startup.growth(size, painted)))
        add(f"Private_Dirty, {size_label(size)} / {size_label(startup.sizes[0])}", 1.5,
            median(startup.growth(size, dirty)))
    if "10" in start_ratios:
        painted_floor, _, painted_chromium, dirty_floor = start_ratios["10"][:4]
        add("start-up at 10 years / floor", 1.15, median(painted_floor))
        add("start-up at 10 years / Chromium", 0.9, median(painted_chromium))
        add("Private_Dirty at 10 years / floor", 1.15, median(dirty_floor))
    for size in startup.sizes:
        add(f"header painted before the rows at {size_label(size)} (ms)", 0,
            median(startup.values("ritmora", size, lambda r: r["colour_ms"][1] - r["colour_ms"][0]).values()))
    base, host = startup.values("ritmora", "0", Startup.host), startup.values("ritmora", "10", Startup.host)
    if base and host:
        file_size = startup.data["store_bytes"]["10"]
        add("host memory for the store at 10 years / store.bin", 2,
            median((host[r] - base[r]) * 1024 / file_size for r in host if r in base))
    # Sized benchmarks are held to the bound at ten years, as the targets are.
    sized = any("/" in name for name in store_ratios)
    for name, value in store_ratios.items():
        if sized and not name.endswith("/10"):
            continue
        if "Save" in name:
            add(f"{name} / raw", 1.3, value)
        elif "Load" in name or "Open" in name:
            add(f"{name} / raw", 5, value)
    add("serveAsset throughput / raw Brotli decoding", 0.95, 1 / asset_ratio, at_most=False)
    lines = ["## Targets", "", "Medians of this run; ratios as in the sections below.", "",
             "| target | bound | measured | met |", "|---|---:|---:|---|"]
    lines += [f"| {target} | {bound} | {value:.2f} | {'yes' if met else 'no'} |" for target, bound, value, met in rows]
    return lines


def plot_ratios(path, startup, start_ratios, tick, tick_ratios, assets, store):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    bars = []  # (label, median, q1, q3)
    target = "10" if "10" in start_ratios else startup.sizes[-1]
    names = ["start-up / floor", "start-up / content", "start-up / Chromium", "Private_Dirty / floor",
             "Private_Dirty / content", "Private_Dirty / Chromium", "PSS / floor"]
    for name, cell in zip(names, start_ratios[target]):
        if cell:
            bars.append((f"{name} ({size_label(target)})", *spread(cell)))
    for size, (page, screen) in tick_ratios.items():
        bars.append((f"tick in page, {size_label(size)} / {size_label(tick.sizes[0])}", *spread(page)))
        bars.append((f"tick on screen, {size_label(size)} / {size_label(tick.sizes[0])}", *spread(screen)))
    for size in tick.sizes[1:]:
        for view, name in VIEWS.items():
            ratios = tick.growth(view, size, "open_ms")
            if ratios:
                bars.append((f"opening {name}, {size_label(size)} / {size_label(tick.sizes[0])}", *spread(ratios)))
    bars.append(("serveAsset / raw Brotli", assets, assets, assets))
    bars += [(name if " / " in name else f"{name} / raw", value, value, value) for name, value in store.items()]

    figure, axes = plt.subplots(figsize=(9, 0.38 * len(bars) + 1.2))
    labels = [b[0] for b in bars][::-1]
    medians_ = [b[1] for b in bars][::-1]
    errors = [[b[1] - b[2] for b in bars][::-1], [b[3] - b[1] for b in bars][::-1]]
    axes.barh(labels, medians_, xerr=errors, color=["#ffd200" if m >= 1 else "#4a4a4a" for m in medians_],
              edgecolor="#111111", capsize=3)
    axes.axvline(1, color="#111111", linewidth=1)
    axes.set_xscale("log")
    axes.set_xlabel("ratio (log scale; 1 = same as the baseline; whiskers: interquartile range of the rounds)")
    axes.set_title("Ritmora against its baselines")
    for y, m in enumerate(medians_):
        axes.annotate(f"{m:.2f}", (m, y), xytext=(4, -4), textcoords="offset points", fontsize=8)
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)


def plot_scale(path, startup, tick):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    figure, ((ticks, views), (starts, memory)) = plt.subplots(2, 2, figsize=(14, 9.5))
    positions = range(len(tick.sizes))
    for label, kind, field in (("tick in the page", "tick", "page_ms"), ("tick on screen", "tick", "screen_ms"),
                               ("longest frame after a tick", "tick", "longest_frame_ms"),
                               ("longest frame after the first tick", "first", "longest_frame_ms"),
                               ("longest frame, idle", "idle", "longest_frame_ms")):
        medians_ = [spread(v)[0] if (v := list(tick.values(kind, size, field).values())) else float("nan")
                    for size in tick.sizes]
        ticks.plot(positions, medians_, marker="o", label=label)
    ticks.set_title("Ticking a habit off")
    for view, name in VIEWS.items():
        medians_ = [spread(v)[0] if (v := list(tick.values(view, size, "open_ms").values())) else float("nan")
                    for size in tick.sizes]
        views.plot(positions, medians_, marker="o", label=f"opening {name}")
    views.set_title("Opening each view from the board")
    for axes in (ticks, views):
        axes.axhline(1000 / 60, color="#cc0000", linewidth=0.8, label="one frame at 60 Hz")
        axes.set_xticks(list(positions), [size_label(size) for size in tick.sizes], fontsize=8)
        axes.set_ylabel("ms (median)")
    lines = {"floor": ":", "content": "--", "chromium": "-.", "ritmora": "-"}
    places = range(len(startup.sizes))
    for program, style in lines.items():
        painted = [spread(v)[0] if (v := list(startup.values(program, None if program == "floor" else size,
                                                             Startup.painted).values())) else float("nan")
                   for size in startup.sizes]
        dirty = [spread(v)[0] if (v := list(startup.values(program, None if program == "floor" else size,
                                                           lambda r: r["private_dirty_kib"] / MIB).values()))
                 else float("nan") for size in startup.sizes]
        starts.plot(places, painted, marker="o", linestyle=style, label=program)
        memory.plot(places, dirty, marker="o", linestyle=style, label=program)
    starts.set_title("Start-up to the painted board")
    starts.set_ylabel("ms (median)")
    memory.set_title(f"Memory {startup.data['settle_ms'] / 1000:g} s after start-up")
    memory.set_ylabel("Private_Dirty of all processes, MiB (median)")
    for axes in (starts, memory):
        axes.set_xticks(list(places), [size_label(size) for size in startup.sizes], fontsize=8)
    for axes in (ticks, views, starts, memory):
        axes.set_xlabel("size of the collection (years of daily history; 20 habits unless named)")
        axes.set_ylim(bottom=0)
        axes.legend(fontsize=8)
    figure.tight_layout()
    figure.savefig(path, dpi=110)
    plt.close(figure)


def main():
    results = Path(sys.argv[1])
    read = lambda name: json.loads((results / name).read_text())  # noqa: E731
    startup, tick = Startup(read("startup.json")), Tick(read("tick.json"))
    start_lines, start_ratios = startup.section()
    tick_lines, tick_ratios = tick.section()
    asset_lines, asset_ratio = asset_section(read("assets.json"))
    store_lines, store_ratios = store_section(read("store.json"))
    message_lines, message_ratios = message_section(read("message.json"))
    lines = ["# Ritmora benchmarks", ""]
    if (results / "run.json").exists():
        run = read("run.json")
        lines += [f"Commit {run['commit']}, started {run['started']} on {run['cores']} cores with a load average of "
                  f"{run['load']} from other work: only the ratios within this run carry meaning.", ""]
    target_lines = targets_section(startup, start_ratios, tick, tick_ratios, asset_ratio, store_ratios)
    for section in (target_lines, start_lines, tick_lines, message_lines, store_lines, asset_lines):
        lines += section + [""]
    table = "\n".join(lines)
    (results / "results.md").write_text(table)
    plot_ratios(results / "ratios.png", startup, start_ratios, tick, tick_ratios, asset_ratio,
                {**store_ratios, **{f"host storeSet, {size_label(y)} / bare parse": r for y, r in message_ratios.items()}})
    plot_scale(results / "scale.png", startup, tick)
    print(table)


if __name__ == "__main__":
    main()
