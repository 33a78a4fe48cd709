#!/usr/bin/env python3
"""The cost of ticking a habit off, and of opening each view, at several sizes of collection.
A tick is timed three ways at once:

  in the page   performance.now() from the click event to the layout of the frame after it
  on screen     an XTest click to the first changed pixels of the row on the X server
  on disk       the same click to store.bin being replaced

and the longest frame in the 1.5 s after it, beside the longest frame of the same window in 1.5 s
with no tick at all and after a trivial change: the display has no vsync, so frames are timed by
the engine's own clock, and that is the floor any tick's frame is compared against. One app per
size runs at once, each on its own display, driven through WebDriver only to read the page's
clock; rounds visit the sizes in rotating order, each with one tick (with its burst) and one
untick of the same habit, then opens each view from the board, so the ratios between sizes are
paired. The first tick after start is timed apart, on apps started afresh for it. Also times the
page-to-host message path on its own: the habits written back through the bridge, against a
call that carries nothing.
"""
import argparse
import datetime
import json
import os
import socket
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request
from contextlib import ExitStack
from pathlib import Path

from Xlib import X, display as xdisplay
from Xlib.ext import xtest

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from desktop import desktop, fresh_home  # noqa: E402
from history.make_store import IMPORTANT, OPEN_TODAY, size_label, store, store_text  # noqa: E402

FRAMES_MS = 1500
# A person reads the board before ticking; the first tick after start comes this long after it.
FIRST_TICK_AFTER_MS = 1000
MESSAGE_REPEATS = 20
TIMEOUT_S = 15

# Installed before each click: the click's time, the moment the first frame after it is laid
# out (a resize observer's first report comes in that frame's rendering step, after layout and
# before the tasks that follow the frame, such as a write deferred past it), every frame start
# for FRAMES_MS, and a chain of timers whose longest gap is the page's longest task: a frame can
# also wait on the host's process, a task only on the page.
WATCH_CLICK = """
const probe = { click: null, painted: null, frames: [], tasks: [] };
window.__benchTick = probe;
const task = () => {
  const now = performance.now();
  probe.tasks.push(now);
  if (probe.click === null || now - probe.click < %d) setTimeout(task, 0);
};
task();
document.addEventListener('click', (event) => {
  const now = performance.now();
  probe.click = event.timeStamp > 0 && event.timeStamp <= now ? event.timeStamp : now;
  requestAnimationFrame(() => {
    const observer = new ResizeObserver(() => {
      probe.painted ??= performance.now();
      observer.disconnect();
    });
    observer.observe(document.body);
  });
  const frame = (time) => {
    probe.frames.push(time);
    if (time - probe.click < %d) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}, { capture: true, once: true });
""" % (FRAMES_MS, FRAMES_MS)

ROW_RECT = """
const row = document.querySelector(`[data-habit-id="${arguments[0]}"] .habit`);
if (!row) return null;
const r = row.getBoundingClientRect();
return { x: r.left, y: r.top, width: r.width, height: r.height, done: row.classList.contains('habit--done'),
         innerHeight: window.innerHeight };
"""

# The floor under the longest frame: the same record with no input at all, and after a change of
# one heading's colour, which is laid out and painted like any other but runs no app code.
IDLE_FRAMES = """
const done = arguments[arguments.length - 1];
const trivial = arguments[0];
const start = performance.now();
const frames = [start];
if (trivial) {
  const heading = document.querySelector('h1');
  heading.style.color = heading.style.color ? '' : '#010101';
}
const frame = (time) => {
  frames.push(time);
  if (time - start < %d) requestAnimationFrame(frame);
  else done(frames);
};
requestAnimationFrame(frame);
""" % FRAMES_MS

MESSAGE_PATH = """
const done = arguments[arguments.length - 1];
(async () => {
  const { invoke, invokeJson } = window.__RITMORA__;
  const handle = await invoke('storeOpen', { path: 'store.bin' });
  const [habits] = await invoke('storeGet', { handle, key: 'habits' });
  const time = async (call) => { const start = performance.now(); await call(); return performance.now() - start; };
  const text = JSON.stringify({ handle, key: 'habits', value: habits });
  const write = [], empty = [], stringify = [], handover = [];
  for (let i = 0; i < %d; i++) {
    write.push(await time(() => invoke('storeSet', { handle, key: 'habits', value: habits })));
    empty.push(await time(() => invoke('storeGet', { handle, key: 'init' })));
    stringify.push(await time(async () => JSON.stringify(habits)));
    // What the page's thread spends handing over text it already has: the engine's postMessage.
    let reply;
    handover.push(await time(async () => { reply = invokeJson('storeSet', text); }));
    await reply;
  }
  done({ write, empty, stringify, handover, bytes: JSON.stringify(habits).length });
})().catch((error) => done({ error: String(error) }));
""" % MESSAGE_REPEATS


# Each view as its route, and what shows it has its content: opened from the board as its link
# does, timed from the route's change to the layout of the first frame with that content (a
# resize observer's first report, as for the tick), then the longest frame in the second after.
VIEWS = {"analytics": ("#/analytics", ".analytics tbody tr"), "list": ("#/list", ".list__row"),
         "import": ("#/import", ".import .collection"), "form": ("#/add", ".habit-form input")}
VIEW_AFTER_MS = 1000

OPEN_VIEW = """
const done = arguments[arguments.length - 1];
const [route, content] = arguments;
const start = performance.now();
let shown = null;
const frames = [];
const frame = (time) => {
  frames.push(time);
  if (shown === null) {
    const element = document.querySelector(content);
    if (element) {
      shown = 0;
      const observer = new ResizeObserver(() => {
        shown = performance.now();
        observer.disconnect();
      });
      observer.observe(element);
    } else if (time - start > 10000) {
      return done({ error: `no ${content} after ${route}` });
    }
  }
  if (shown !== null && shown > 0 && time - shown >= %d) {
    const gaps = frames.slice(1).map((t, i) => t - frames[i]);
    return done({ open_ms: shown - start, longest_frame_ms: Math.max(...gaps.filter((_, i) => frames[i + 1] > shown)) });
  }
  requestAnimationFrame(frame);
};
location.hash = route;
requestAnimationFrame(frame);
""" % VIEW_AFTER_MS


class WebDriver:
    """The few W3C WebDriver calls the bench needs, over loopback HTTP."""

    def __init__(self, env, binary, log):
        self.port = free_port()
        self.process = subprocess.Popen(["WebKitWebDriver", f"--port={self.port}", "--host=127.0.0.1"], env=env,
                                        stdout=log, stderr=log)
        deadline = time.monotonic() + TIMEOUT_S
        while True:
            try:
                self.call("GET", "/status")
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise RuntimeError("WebKitWebDriver did not start")
                time.sleep(0.05)
        options = {"binary": binary, "args": ["--automation"]}
        answer = self.call("POST", "/session",
                           {"capabilities": {"alwaysMatch": {"webkitgtk:browserOptions": options}}}, timeout=60)
        self.session = answer["sessionId"]

    def call(self, method, path, body=None, timeout=TIMEOUT_S):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=timeout) as response:
            return json.loads(response.read())["value"]

    def execute(self, script, *args, asynchronous=False):
        kind = "async" if asynchronous else "sync"
        return self.call("POST", f"/session/{self.session}/execute/{kind}", {"script": script, "args": list(args)},
                         timeout=120)

    def close(self):
        try:
            self.call("DELETE", f"/session/{self.session}")
        except OSError:
            pass
        self.process.terminate()
        self.process.wait(timeout=10)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_for(what, check, timeout=TIMEOUT_S):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.02)
    raise RuntimeError(f"timed out waiting for {what}")


class App:
    """One Ritmora with a store of the given size on a display of its own."""

    def __init__(self, stack, binary, size, store_file, log):
        self.size = size
        self.original = store_file.read_bytes()
        base_env = stack.enter_context(desktop())
        env, data = stack.enter_context(fresh_home(base_env, f"tick-{size}", store_file))
        self.file = data / "store.bin"
        self.driver = WebDriver(env, binary, log)
        stack.callback(self.driver.close)
        self.screen = xdisplay.Display(env["DISPLAY"])
        stack.callback(self.screen.close)
        self.root = self.screen.screen().root
        habits = json.loads(self.original)["habits"]
        self.habits = len(habits)
        # The first open important habit: not the last open one, so its burst is the common one.
        self.habit = habits[min(OPEN_TODAY & IMPORTANT)]["id"]
        wait_for("the board's rows", self.board_shown)
        self.origin = self.window_origin()

    def board_shown(self):
        return self.driver.execute("return document.querySelectorAll('[data-habit-id]').length") == self.habits

    def open_view(self, view):
        """Opens the view from the board, then goes back to the board; its open time and longest frame, in ms."""
        route, content = VIEWS[view]
        result = self.driver.execute(OPEN_VIEW, route, content, asynchronous=True)
        if "error" in result:
            raise RuntimeError(f"{view} at {self.size}: {result['error']}")
        self.driver.execute("location.hash = '#/'")
        wait_for("the board's rows", self.board_shown)
        time.sleep(0.3)
        return result

    def window_origin(self):
        for window in self.root.query_tree().children:
            if window.get_wm_name() == "Ritmora" and window.get_attributes().map_state == X.IsViewable:
                geometry = window.get_geometry()
                return geometry.x, geometry.y
        raise RuntimeError("no mapped Ritmora window on the display")

    def pixels(self, rect):
        x, y, width, height = rect
        return self.root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data

    def still(self, rect):
        """The row's pixels once the hover colour's transition has ended and nothing moves."""
        time.sleep(0.3)
        last = self.pixels(rect)
        while True:
            time.sleep(0.1)
            now = self.pixels(rect)
            if now == last:
                return now
            last = now

    def file_identity(self):
        status = os.stat(self.file)
        return status.st_ino, status.st_mtime_ns

    def toggle(self, expect_done):
        """Clicks the habit's row; answers the three delays and the longest frame, in ms."""
        row = self.driver.execute(ROW_RECT, self.habit)
        if row is None or row["done"] == expect_done or row["y"] + row["height"] > row["innerHeight"]:
            raise RuntimeError(f"the row to click is not on screen as expected: {row}")
        rect = (int(self.origin[0] + row["x"]), int(self.origin[1] + row["y"]), int(row["width"]), int(row["height"]))
        centre = (rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)
        xtest.fake_input(self.screen, X.MotionNotify, x=centre[0], y=centre[1])
        self.screen.sync()
        self.driver.execute(WATCH_CLICK)
        before, file_before = self.still(rect), self.file_identity()

        start = time.monotonic()
        xtest.fake_input(self.screen, X.ButtonPress, 1)
        xtest.fake_input(self.screen, X.ButtonRelease, 1)
        self.screen.sync()
        screen_ms = disk_ms = None
        while screen_ms is None or disk_ms is None:
            elapsed = (time.monotonic() - start) * 1000
            if elapsed > TIMEOUT_S * 1000:
                raise RuntimeError(f"no change on screen ({screen_ms}) or on disk ({disk_ms}) after the click")
            if screen_ms is None and self.pixels(rect) != before:
                screen_ms = elapsed
            if disk_ms is None and self.file_identity() != file_before:
                disk_ms = elapsed
            time.sleep(0.001)

        time.sleep(FRAMES_MS / 1000)
        probe = wait_for("the page's frame record", lambda: self.driver.execute(
            "const p = window.__benchTick; return p.painted !== null && "
            f"p.frames.length && p.frames[p.frames.length - 1] - p.click >= {FRAMES_MS} ? p : null"))
        frames = [probe["click"]] + probe["frames"]
        if self.driver.execute(ROW_RECT, self.habit)["done"] != expect_done:
            raise RuntimeError("the click did not toggle the habit")
        # The burst's canvas is gone before the next measurement, on this display or another.
        wait_for("the burst to end", lambda: self.driver.execute("return document.querySelector('canvas') === null"))
        tasks = [t for t in probe["tasks"] if t >= probe["click"]]
        return {"page_ms": probe["painted"] - probe["click"], "screen_ms": screen_ms, "disk_ms": disk_ms,
                "longest_frame_ms": max(b - a for a, b in zip(frames, frames[1:])),
                "longest_task_ms": max(b - a for a, b in zip(tasks, tasks[1:]))}

    def frames_without_tick(self, trivial):
        """The longest gap between frames in FRAMES_MS with no tick, in ms."""
        frames = self.driver.execute(IDLE_FRAMES, trivial, asynchronous=True)
        return {"longest_frame_ms": max(b - a for a, b in zip(frames, frames[1:]))}

    def message_path(self):
        result = self.driver.execute(MESSAGE_PATH, asynchronous=True)
        if "error" in result:
            raise RuntimeError(f"message path: {result['error']}")
        return result

    def layout_kept(self):
        """After as many unticks as ticks, the saved file is laid out as the host saves it and holds
        the generated store, plus the change marks an untick leaves."""
        time.sleep(0.5)
        saved = self.file.read_bytes()
        value = json.loads(saved)
        value.pop("sync", None)
        return saved == store_text(json.loads(saved)).encode() and value == json.loads(self.original)


def paired_summary(ticks, baseline_ticks):
    """Median ratio (and quartiles) of this build against the baseline, paired by round."""
    def by_round(source, kind, size, field):
        return {t["round"]: t[field] for t in source if t["kind"] == kind and t["size"] == size and field in t}

    print("\nthis build / baseline, paired by round: median (first quartile - third quartile)")
    for size in dict.fromkeys(t["size"] for t in ticks):
        for kind in ("first", "tick", "untick", "idle", "trivial", *VIEWS):
            cells = []
            for field in ("page_ms", "screen_ms", "open_ms", "longest_frame_ms", "longest_task_ms"):
                new, old = by_round(ticks, kind, size, field), by_round(baseline_ticks, kind, size, field)
                ratios = sorted(new[r] / old[r] for r in new if r in old and old[r])
                if len(ratios) >= 2:
                    q1, median, q3 = statistics.quantiles(ratios, n=4, method="inclusive")
                    cells.append(f"{field} {median:.2f} ({q1:.2f}-{q3:.2f})")
            if cells:
                print(f"  {size_label(size):18} {kind:9} " + "  ".join(cells))


def report_line(round_number, rounds, build, size, kind, result):
    fields = [(name, result[key]) for name, key in (("page", "page_ms"), ("screen", "screen_ms"), ("disk", "disk_ms"),
                                                   ("open", "open_ms"), ("longest frame", "longest_frame_ms"),
                                                   ("task", "longest_task_ms")) if key in result]
    print(f"  round {round_number + 1}/{rounds} {build:8} {size_label(size):18} {kind:9} " +
          "  ".join(f"{name} {value:6.1f} ms" for name, value in fields), flush=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ritmora", required=True, help="a build with WebDriver support")
    parser.add_argument("--baseline", help="another such build, measured in the same rounds for an A/B")
    parser.add_argument("--sizes", default="0,10,50,10x100,10x300",
                        help='years of history of 20 habits ("10") or of more ("10x300"), comma-separated')
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--first-rounds", type=int, default=5, help="fresh starts for the first tick, per size")
    parser.add_argument("--out", required=True, type=Path)
    args = parser.parse_args()
    sizes = args.sizes.split(",")
    builds = {"ritmora": args.ritmora} | ({"baseline": args.baseline} if args.baseline else {})

    with ExitStack() as stack, open(args.out.with_suffix(".log"), "w") as log:
        folder = Path(stack.enter_context(tempfile.TemporaryDirectory(prefix="ritmora-bench-tick-")))
        files = {}
        for size in sizes:
            files[size] = folder / f"store-{size}.bin"
            files[size].write_text(store_text(store(datetime.date.today(), size)), encoding="utf-8")

        # Started afresh each time, one at a time, so nothing else runs beside the first tick.
        results = {build: [] for build in builds}
        order = [(build, size) for size in sizes for build in builds]
        for round_number in range(args.first_rounds):
            shift = round_number % len(order)
            for build, size in order[shift:] + order[:shift]:
                with ExitStack() as fresh:
                    app = App(fresh, builds[build], size, files[size], log)
                    time.sleep(FIRST_TICK_AFTER_MS / 1000)
                    result = app.toggle(True)
                result.update(kind="first", size=size, round=round_number)
                results[build].append(result)
                report_line(round_number, args.first_rounds, build, size, "first", result)

        apps = {}
        for size in sizes:
            for build, binary in builds.items():
                apps[build, size] = App(stack, binary, size, files[size], log)
                # Each view's code is loaded once before any is timed.
                for view in VIEWS:
                    apps[build, size].open_view(view)

        messages = {}
        for size in sizes:
            messages[size] = apps["ritmora", size].message_path()
            print(f"  message path {size_label(size):18}: {messages[size]['bytes'] / 1e6:5.2f} MB, write "
                  f"{statistics.median(messages[size]['write']):6.1f} ms, empty call "
                  f"{statistics.median(messages[size]['empty']):5.2f} ms, hand-over "
                  f"{statistics.median(messages[size]['handover']):5.2f} ms", flush=True)

        for round_number in range(args.rounds):
            shift = round_number % len(order)
            for build, size in order[shift:] + order[:shift]:
                app = apps[build, size]
                for kind, expect_done in (("tick", True), ("untick", False)):
                    result = app.toggle(expect_done)
                    result.update(kind=kind, size=size, round=round_number)
                    results[build].append(result)
                    report_line(round_number, args.rounds, build, size, kind, result)
                for kind, trivial in (("idle", False), ("trivial", True)):
                    result = app.frames_without_tick(trivial)
                    result.update(kind=kind, size=size, round=round_number)
                    results[build].append(result)
                    report_line(round_number, args.rounds, build, size, kind, result)
                for view in VIEWS:
                    result = app.open_view(view)
                    result.update(kind=view, size=size, round=round_number)
                    results[build].append(result)
                    report_line(round_number, args.rounds, build, size, view, result)
        layout = {size: apps["ritmora", size].layout_kept() for size in sizes}
        for size, kept in layout.items():
            if not kept:
                print(f"  warning: at {size_label(size)} the saved store.bin differs from the generated one", flush=True)
        if args.baseline:
            paired_summary(results["ritmora"], results["baseline"])
    args.out.write_text(json.dumps({"rounds": args.rounds, "first_rounds": args.first_rounds, "frames_ms": FRAMES_MS,
                                    "view_after_ms": VIEW_AFTER_MS, "layout_kept": layout, "messages": messages,
                                    "ticks": results["ritmora"], "baseline_ticks": results.get("baseline", [])},
                                   indent=2))


if __name__ == "__main__":
    main()
