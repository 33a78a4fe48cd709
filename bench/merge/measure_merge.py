#!/usr/bin/env python3
"""The longest frame while a copy of the store from another computer is merged, against the
longest frame of the same window with nothing happening.

    measure_merge.py --binary PATH [--size 10x100] [--rounds 9] [--out FILE]

One app with a store of SIZE runs on a display of its own. Each round, in rotating order,
records the longest gap between frames for FRAMES_MS with no input at all (idle); for the same
time from the moment store.bin is replaced from outside, as a sync engine does it (a temporary
file renamed over it), with a version whose every habit has a day this window has not seen, so
every record is merged, written back and saved; and after a tick on the board, whose write of
the whole collection is the same as the merge's. The display has no vsync, so frames are timed
by the engine's own clock; the ratios within each round are paired.
"""
import argparse
import datetime
import json
import os
import statistics
import sys
import tempfile
import time
from contextlib import ExitStack
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from desktop import desktop, fresh_home  # noqa: E402
from history.make_store import store, store_text  # noqa: E402
from tick.measure_tick import IDLE_FRAMES, WebDriver, wait_for  # noqa: E402

FRAMES_MS = 1500

# Started before the file is replaced; the record is read back once it is complete.
RECORD_FRAMES = """
window.__benchFrames = null;
const start = performance.now();
const frames = [start];
const frame = (time) => {
  frames.push(time);
  if (time - start < %d) requestAnimationFrame(frame);
  else window.__benchFrames = frames;
};
requestAnimationFrame(frame);
""" % FRAMES_MS


def longest_gap(frames):
    return max(b - a for a, b in zip(frames, frames[1:]))


def spread(values):
    ordered = sorted(values)
    quartiles = statistics.quantiles(ordered, n=4) if len(ordered) > 1 else ordered * 3
    return statistics.median(ordered), quartiles[0], quartiles[-1]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", type=Path, required=True, help="a ritmora built with RITMORA_WEBDRIVER=ON")
    parser.add_argument("--size", default="10x100")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--out", type=Path)
    args = parser.parse_args()

    today = datetime.date.today()
    start = store(today, args.size)
    with ExitStack() as stack:
        source = Path(stack.enter_context(tempfile.TemporaryDirectory())) / "store.bin"
        source.write_text(store_text(start), encoding="utf-8")
        base_env = stack.enter_context(desktop())
        env, data = stack.enter_context(fresh_home(base_env, "merge", source))
        log = stack.enter_context(open(os.devnull, "w"))
        driver = WebDriver(env, str(args.binary.resolve()), log)
        stack.callback(driver.close)
        count = len(start["habits"])
        wait_for("the board's rows", lambda: driver.execute(
            "return document.querySelectorAll('[data-habit-id]').length") == count, timeout=60)
        time.sleep(2)

        file = data / "store.bin"
        rounds = []
        earliest = datetime.date.fromisoformat(start["habits"][0]["log"][0])
        for round_index in range(args.rounds):
            # A day before the whole history, different each round, on every habit of theirs.
            day = (earliest - datetime.timedelta(days=round_index + 1)).isoformat()
            theirs = json.loads(file.read_text(encoding="utf-8"))
            for habit in theirs["habits"]:
                habit["log"] = [day] + habit["log"]
            temporary = data / ".incoming.tmp"
            temporary.write_text(store_text(theirs), encoding="utf-8")

            def merge():
                driver.execute(RECORD_FRAMES)
                os.rename(temporary, file)
                frames = wait_for("the frame record", lambda: driver.execute("return window.__benchFrames"),
                                  timeout=30)
                wait_for("the merge saved", lambda: all(
                    h["log"][0] == day for h in json.loads(file.read_text(encoding="utf-8"))["habits"]), timeout=30)
                return longest_gap(frames)

            def idle():
                return longest_gap(driver.execute(IDLE_FRAMES, False, asynchronous=True))

            def tick():
                driver.execute(RECORD_FRAMES + "document.querySelector('[data-habit-id] label, [data-habit-id] .habit')"
                               ".click();")
                return longest_gap(wait_for("the frame record", lambda: driver.execute(
                    "return window.__benchFrames"), timeout=30))

            kinds = [("idle", idle), ("merge", merge), ("tick", tick)]
            order = kinds[round_index % 3:] + kinds[:round_index % 3]
            result = {}
            for name, measure in order:
                result[name] = measure()
                time.sleep(1)
            rounds.append(result)
            print(f"round {round_index + 1}: " + ", ".join(f"{k} {v:.1f} ms" for k, v in result.items()), flush=True)

    summary = {"size": args.size, "rounds": rounds}
    for kind in ("idle", "merge", "tick"):
        summary[f"{kind}_ms"] = spread([r[kind] for r in rounds])
    summary["merge_over_idle"] = spread([r["merge"] / r["idle"] for r in rounds])
    summary["tick_over_idle"] = spread([r["tick"] / r["idle"] for r in rounds])
    summary["merge_over_tick"] = spread([r["merge"] / r["tick"] for r in rounds])
    for name, target in (("merge_over_idle", " (target <= 2)"), ("tick_over_idle", ""), ("merge_over_tick", "")):
        median, low, high = summary[name]
        print(f"longest frame, {name.replace('_', ' ')} at {args.size}: {median:.2f} ({low:.2f}-{high:.2f}){target}")
    if args.out:
        args.out.write_text(json.dumps(summary, indent=2), encoding="utf-8")


if __name__ == "__main__":
    main()
