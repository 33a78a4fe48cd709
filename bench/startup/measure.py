#!/usr/bin/env python3
"""Start-up to first paint and memory of Ritmora, the floor window and Chromium, side by side.

All three run on one private Xvfb display and session bus, in rotating order within each
round so drift on a noisy machine hits them alike, each with a fresh HOME (first start) and
measured from outside by paint_watch. Writes the runs as JSON.
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# What each program paints once it is up: the board's yellow header, the floor page's blue.
BOARD_YELLOW = "ffd200"
FLOOR_BLUE = "1e90c8"
MIN_PIXELS = 20000  # a real header or page, not an anti-aliased edge
SETTLE_MS = 1000  # let late child processes appear before memory is read

# The end-to-end tests' private session bus: nothing (no accessibility bus) is activated on it.
BUS_CONFIG = Path(__file__).resolve().parents[2] / "tests/e2e/harness/session-bus.conf"


def first_line(process):
    line = process.stdout.readline().strip()
    if not line:
        raise RuntimeError(f"{process.args[0]} ended before it was ready")
    return line


def start_display():
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x900x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as ready:
        number = ready.readline().strip()
    if not number:
        raise RuntimeError("Xvfb did not start")
    return xvfb, f":{number}"


def start_bus():
    bus = subprocess.Popen(["dbus-daemon", f"--config-file={BUS_CONFIG}", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return bus, first_line(bus)


def start_http(dist):
    server = subprocess.Popen(
        [sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", str(dist)],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    # "Serving HTTP on 127.0.0.1 port 41235 (http://127.0.0.1:41235/) ..."
    port = first_line(server).split(" port ")[1].split()[0]
    return server, f"http://127.0.0.1:{port}/index.html"


def programs(args, url):
    def chromium(home):
        profile = home / "chromium-profile"
        command = [args.chromium, f"--app={url}", "--no-first-run", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                   "--window-size=600,850", "--window-position=0,0"]
        if os.geteuid() == 0:
            command.append("--no-sandbox")
        return command

    return {
        "ritmora": (BOARD_YELLOW, lambda home: [args.ritmora]),
        "floor": (FLOOR_BLUE, lambda home: [args.floor]),
        "chromium": (BOARD_YELLOW, chromium),
    }


def measure(args, name, colour, command, base_env, log, snapshot):
    home = Path(tempfile.mkdtemp(prefix=f"ritmora-bench-{name}-"))
    runtime = home / "runtime"
    runtime.mkdir(mode=0o700)
    env = dict(base_env, HOME=str(home), XDG_RUNTIME_DIR=str(runtime))
    try:
        done = subprocess.run(
            [args.paint_watch, "--colour", colour, "--min-pixels", str(MIN_PIXELS), "--settle-ms",
             str(SETTLE_MS), "--timeout-ms", "30000", "--snapshot", str(snapshot), "--", *command(home)],
            env=env, stdout=subprocess.PIPE, stderr=log, text=True, timeout=90)
        result = json.loads(done.stdout.strip().splitlines()[-1])
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if "error" in result:
        raise RuntimeError(f"{name}: {result['error']} (see {log.name})")
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ritmora", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--paint-watch", required=True)
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--dist", required=True, type=Path)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--out", required=True, type=Path)
    args = parser.parse_args()

    root = Path(tempfile.mkdtemp(prefix="ritmora-bench-"))
    helpers = []
    try:
        xvfb, display = start_display()
        helpers.append(xvfb)
        bus, bus_address = start_bus()
        helpers.append(bus)
        http, url = start_http(args.dist)
        helpers.append(http)
        base_env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "DISPLAY": display,
            "DBUS_SESSION_BUS_ADDRESS": bus_address,
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
        }
        table = programs(args, url)
        names = list(table)
        runs = []
        with open(args.out.with_suffix(".log"), "w") as log:
            for round_number in range(args.rounds):
                order = names[round_number % len(names):] + names[:round_number % len(names)]
                for name in order:
                    colour, command = table[name]
                    # Each round overwrites the last one's picture; one per program is enough to check.
                    snapshot = args.out.parent / f"first-paint-{name}.ppm"
                    result = measure(args, name, colour, command, base_env, log, snapshot)
                    result.update(program=name, round=round_number)
                    runs.append(result)
                    print(f"  round {round_number + 1}/{args.rounds} {name:9} first paint {result['paint_ms']:7.1f} ms"
                          f"  PSS {result['pss_kib'] / 1024:6.1f} MiB (private {result['private_kib'] / 1024:6.1f})"
                          f" in {len(result['processes'])} processes",
                          flush=True)
        args.out.write_text(json.dumps({"settle_ms": SETTLE_MS, "rounds": args.rounds, "runs": runs}, indent=2))
    finally:
        for helper in reversed(helpers):
            helper.terminate()
            helper.wait(timeout=10)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
