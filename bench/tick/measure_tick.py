#!/usr/bin/env python3
"""The cost of ticking a habit off at several lengths of history, three ways at once:

  in the page   performance.now() from the click event to the layout of the frame after it
  on screen     an XTest click to the first changed pixels of the row on the X server
  on disk       the same click to store.bin being replaced

and the longest frame in the 1.5 s after it, beside the longest frame of the same window in 1.5 s
with no tick at all and after a trivial change: the display has no vsync, so frames are timed by
the engine's own clock, and that is the floor any tick's frame is compared against. One app per
history size runs at once, each on its own display, driven through WebDriver only to read the
page's clock; rounds visit the sizes in rotating order, each with one tick (with its burst) and
one untick of the same habit, so the ratios between sizes are paired. Also times the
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
from history.make_store import IMPORTANT, OPEN_TODAY, store, store_text  # noqa: E402

FRAMES_MS = 1500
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
    """One Ritmora with a store of `years` of history on a display of its own."""

    def __init__(self, stack, binary, years, store_file, log):
        self.years = years
        self.original = store_file.read_bytes()
        base_env = stack.enter_context(desktop())
        env, data = stack.enter_context(fresh_home(base_env, f"tick-{years}y", store_file))
        self.file = data / "store.bin"
        self.driver = WebDriver(env, binary, log)
        stack.callback(self.driver.close)
        self.screen = xdisplay.Display(env["DISPLAY"])
        stack.callback(self.screen.close)
        self.root = self.screen.screen().root
        habits = json.loads(self.original)["habits"]
        # The first open important habit: not the last open one, so its burst is the common one.
        self.habit = habits[min(OPEN_TODAY & IMPORTANT)]["id"]
        wait_for("the board's rows", lambda: self.driver.execute(
            "return document.querySelectorAll('[data-habit-id]').length") == len(habits))
        self.origin = self.window_origin()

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
        """After as many unticks as ticks, the saved file must be the generated one byte for byte."""
        time.sleep(0.5)
        return self.file.read_bytes() == self.original


def paired_summary(ticks, baseline_ticks):
    """Median ratio (and quartiles) of this build against the baseline, paired by round."""
    def by_round(source, kind, years, field):
        return {t["round"]: t[field] for t in source if t["kind"] == kind and t["years"] == years and field in t}

    print("\nthis build / baseline, paired by round: median (first quartile - third quartile)")
    for years in sorted({t["years"] for t in ticks}):
        for kind in ("tick", "untick", "idle", "trivial"):
            cells = []
            for field in ("page_ms", "screen_ms", "longest_frame_ms", "longest_task_ms"):
                new, old = by_round(ticks, kind, years, field), by_round(baseline_ticks, kind, years, field)
                ratios = sorted(new[r] / old[r] for r in new if r in old and old[r])
                if len(ratios) >= 2:
                    q1, median, q3 = statistics.quantiles(ratios, n=4, method="inclusive")
                    cells.append(f"{field} {median:.2f} ({q1:.2f}-{q3:.2f})")
            if cells:
                print(f"  {years:>2} y {kind:7} " + "  ".join(cells))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ritmora", required=True, help="a build with WebDriver support")
    parser.add_argument("--baseline", help="another such build, measured in the same rounds for an A/B")
    parser.add_argument("--years", default="0,1,10,50")
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--out", required=True, type=Path)
    args = parser.parse_args()
    sizes = [int(y) for y in args.years.split(",")]
    builds = {"ritmora": args.ritmora} | ({"baseline": args.baseline} if args.baseline else {})

    with ExitStack() as stack, open(args.out.with_suffix(".log"), "w") as log:
        folder = Path(stack.enter_context(tempfile.TemporaryDirectory(prefix="ritmora-bench-tick-")))
        apps = {}
        for years in sizes:
            store_file = folder / f"store-{years}y.bin"
            store_file.write_text(store_text(store(datetime.date.today(), years)), encoding="utf-8")
            for build, binary in builds.items():
                apps[build, years] = App(stack, binary, years, store_file, log)

        messages = {}
        for years in sizes:
            messages[years] = apps["ritmora", years].message_path()
            print(f"  message path {years:>2} y: {messages[years]['bytes'] / 1e6:5.2f} MB, write "
                  f"{statistics.median(messages[years]['write']):6.1f} ms, empty call "
                  f"{statistics.median(messages[years]['empty']):5.2f} ms, hand-over "
                  f"{statistics.median(messages[years]['handover']):5.2f} ms", flush=True)

        results = {build: [] for build in builds}
        order = list(apps)
        for round_number in range(args.rounds):
            shift = round_number % len(order)
            for build, years in order[shift:] + order[:shift]:
                app = apps[build, years]
                for kind, expect_done in (("tick", True), ("untick", False)):
                    result = app.toggle(expect_done)
                    result.update(kind=kind, years=years, round=round_number)
                    results[build].append(result)
                    print(f"  round {round_number + 1}/{args.rounds} {build:8} {years:>2} y {kind:6}  page "
                          f"{result['page_ms']:6.1f} ms  screen {result['screen_ms']:6.1f} ms  disk "
                          f"{result['disk_ms']:6.1f} ms  longest frame {result['longest_frame_ms']:6.1f} ms  task "
                          f"{result['longest_task_ms']:6.1f} ms",
                          flush=True)
                for kind, trivial in (("idle", False), ("trivial", True)):
                    result = app.frames_without_tick(trivial)
                    result.update(kind=kind, years=years, round=round_number)
                    results[build].append(result)
                    print(f"  round {round_number + 1}/{args.rounds} {build:8} {years:>2} y {kind:7} longest frame "
                          f"{result['longest_frame_ms']:6.1f} ms", flush=True)
        layout = {years: apps["ritmora", years].layout_kept() for years in sizes}
        for years, kept in layout.items():
            if not kept:
                print(f"  warning: at {years} years the saved store.bin differs from the generated one", flush=True)
        if args.baseline:
            paired_summary(results["ritmora"], results["baseline"])
    args.out.write_text(json.dumps({"rounds": args.rounds, "frames_ms": FRAMES_MS, "layout_kept": layout,
                                    "messages": messages, "ticks": results["ritmora"],
                                    "baseline_ticks": results.get("baseline", [])}, indent=2))


if __name__ == "__main__":
    main()
