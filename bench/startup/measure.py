#!/usr/bin/env python3
"""Start-up to the painted board and memory, at several sizes of collection, for these programs:

  ritmora    the release binary, with the store in its data folder
  floor      a bare WebKitGTK window loading a one-colour page from a custom scheme
  vue        the same bare window showing a page that loads only the Vue runtime and mounts
             one empty component of that colour: what the framework alone costs
  content    the same bare window showing the built UI and store through a stand-in bridge
  nojit      the content floor with JavaScriptCore's JIT off (JSC_useJIT=0), only when asked
             for: how much of the page's memory is compiled code and the threads compiling it
  chromium   Chromium --app showing the same UI, stand-in and store from a loopback server
  baseline   with --baseline, a second Ritmora binary (an older build, say) with the same store,
             so a change to the app is measured against the app without it in the same rounds
  static     with --webdriver-ritmora, the board as Ritmora painted it (its document, stylesheet
             and font, no script) in the bare window: what this engine needs to paint that
             board at all, the least any page showing it can cost here

All run on one private display and bus, one at a time, in an order that rotates every round so
drift on a noisy machine hits them alike; each starts with a fresh HOME and is measured from
outside by paint_watch. Writes every run as JSON, and one snapshot per program as PNG.
"""
import argparse
import datetime
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1]))
from desktop import desktop, first_line, fresh_home  # noqa: E402
from history.make_store import size_label, store, store_text  # noqa: E402
from report import paired, show  # noqa: E402
from tick.measure_tick import WebDriver, wait_for  # noqa: E402

STAND_IN = Path(__file__).with_name("bridge-stand-in.js")
VUE_PAGE = Path(__file__).resolve().parents[1] / "floor/vue-page"
VUE_RUNTIME = Path(__file__).resolve().parents[2] / "node_modules/vue/dist/vue.runtime.esm-browser.prod.js"
# The board is painted when the yellow header and the grey "Done today" rows both cover a real
# area: the header alone paints before the habits arrive. The floor has one colour.
BOARD = ["ffd200:20000", "f2f2f2:50000"]
FLOOR = ["1e90c8:20000"]
SNAPSHOT_SIZE = "10"


DIGITS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
FIRST_DAY = datetime.date(1900, 1, 1)
DAY_KEY = re.compile(r"\d{4}-\d{2}-\d{2}")


def packed_log(log):
    """A log as the host packs it for the page, or None where the host leaves it a list."""
    packed, previous = [], -1
    for entry in log:
        try:
            day = (datetime.date.fromisoformat(entry) - FIRST_DAY).days if DAY_KEY.fullmatch(entry) else -1
        except (TypeError, ValueError):
            day = -1
        if not 0 <= day < 64 ** 3:
            return None
        if previous >= 0 and 0 < day - previous <= 63:
            packed.append(DIGITS[day - previous - 1])
        else:
            packed.append("_" + DIGITS[day >> 12] + DIGITS[(day >> 6) & 63] + DIGITS[day & 63])
        previous = day
    return "".join(packed)


def content_folder(dist, store_file, folder):
    """The built UI with the stand-in loaded before the UI's module, the store beside it, and the
    habit list as the host hands it to the page, packed ahead: the host's work is not the page's."""
    shutil.copytree(dist, folder)
    shutil.copyfile(STAND_IN, folder / STAND_IN.name)
    stored = json.loads(store_file.read_text(encoding="utf-8"))
    habits = stored.get("habits")
    if isinstance(habits, list) and all(isinstance(record, dict) and isinstance(record.get("log", []), list)
                                        for record in habits):
        for record in habits:
            packed = packed_log(record["log"]) if "log" in record else None
            if packed is not None:
                record["log"] = packed
        (folder / "habits.bin").write_text(json.dumps([stored.pop("habits"), True, True]), encoding="utf-8")
    (folder / "store.bin").write_text(json.dumps(stored), encoding="utf-8")
    index = folder / "index.html"
    text = index.read_text()
    if "<script" not in text:
        raise RuntimeError(f"{index} has no script to load the stand-in before")
    index.write_text(text.replace("<script", f'<script src="./{STAND_IN.name}"></script>\n    <script', 1))


def static_board_folder(webdriver_binary, dist, store_file, folder, log):
    """The built UI's files with index.html replaced by the document of the painted board, its
    scripts and script preloads taken out, read from a WebDriver build showing store_file."""
    with desktop() as base_env, fresh_home(base_env, "static", store_file) as (env, _):
        driver = WebDriver(env, webdriver_binary, log)
        try:
            habits = len(json.loads(store_file.read_text(encoding="utf-8")).get("habits", []))
            wait_for("the board's rows", lambda: driver.execute(
                "return document.querySelectorAll('[data-habit-id]').length") == habits)
            document = driver.execute(
                "const page = document.documentElement.cloneNode(true);"
                "page.querySelectorAll('script, link[rel=modulepreload]').forEach((node) => node.remove());"
                "return '<!doctype html>' + page.outerHTML;")
        finally:
            driver.close()
    shutil.copytree(dist, folder)
    (folder / "index.html").write_text(document, encoding="utf-8")


def vue_folder(folder):
    """The Vue-only page, with the runtime the UI is built from."""
    shutil.copytree(VUE_PAGE, folder)
    shutil.copyfile(VUE_RUNTIME, folder / "vue.js")


def start_http(folder):
    server = subprocess.Popen(
        [sys.executable, "-u", "-m", "http.server", "0", "--bind", "127.0.0.1", "--directory", str(folder)],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    # "Serving HTTP on 127.0.0.1 port 41235 (http://127.0.0.1:41235/) ..."
    port = first_line(server).split(" port ")[1].split()[0]
    return server, f"http://127.0.0.1:{port}/index.html"


def chromium_command(binary, url):
    def command(home):
        line = [binary, f"--app={url}", "--no-first-run", "--no-default-browser-check",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--password-store=basic", "--test-type", f"--user-data-dir={home}/chromium-profile", "--window-size=600,850",
                "--window-position=0,0"]
        return line + (["--no-sandbox"] if os.geteuid() == 0 else [])
    return command


def measure(args, run, base_env, log, snapshot, settle_ms):
    with fresh_home(base_env, run["program"], run.get("store")) as (env, _):
        env.update(run.get("env", {}))
        colours = [flag for colour in run["colours"] for flag in ("--colour", colour)]
        done = subprocess.run(
            [args.paint_watch, *colours, "--settle-ms", str(settle_ms), "--timeout-ms", "30000",
             *(["--snapshot", str(snapshot), "--early-snapshot", str(early(snapshot))] if snapshot else []),
             "--", *run["command"](env["HOME"])],
            env=env, stdout=subprocess.PIPE, stderr=log, text=True, timeout=120)
    lines = done.stdout.strip().splitlines()
    result = json.loads(lines[-1]) if lines else {"error": f"paint_watch ended with {done.returncode}"}
    if "error" in result:
        raise RuntimeError(f"{run['program']} at {run.get('size')}: {result['error']} (see {log.name})")
    return result


def host_private_dirty(result, binary):
    """Private_Dirty of the host process alone, apart from the WebKit processes it started."""
    name = Path(binary).name[:15]  # the kernel's command name keeps 15 characters
    hosts = [process for process in result["processes"] if process["name"] == name]
    if len(hosts) != 1:
        raise RuntimeError(f"expected one {name} process, found {len(hosts)}")
    return hosts[0]["private_dirty_kib"]


def early(snapshot):
    """Where the screen goes when only the header had painted: it shows what the user saw first."""
    return snapshot.with_name(snapshot.stem + "-before-rows.ppm")


def to_png(ppm, png):
    """paint_watch's binary PPM as a PNG, which image viewers and the repository take better."""
    data = ppm.read_bytes()
    magic, width, height, depth, pixels = data.split(maxsplit=4)
    if magic != b"P6" or depth != b"255":
        raise RuntimeError(f"{ppm} is no 8-bit binary PPM")
    width, height = int(width), int(height)
    stride = width * 3
    rows = b"".join(b"\0" + pixels[y * stride:(y + 1) * stride] for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    png.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))
    ppm.unlink()


def print_ratios(results):
    """Ritmora's start-up, and the static board's, against each other program, paired within each round."""
    painted = {}
    for run in results:
        painted.setdefault((run["program"], run["size"]), {})[run["round"]] = run["paint_ms"]
    for size in dict.fromkeys(size for _, size in painted if size is not None):
        for program in ("ritmora", "static"):
            for other in ("floor", "content", "chromium", "baseline", "static"):
                rounds = painted.get((program, size))
                against = painted.get((other, None if other == "floor" else size))
                ratios = paired(rounds, against) if rounds and against and other != program else []
                if ratios:
                    print(f"  {size_label(size):18} {program} / {other:8} {show(ratios, 3)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ritmora", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--paint-watch", required=True)
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--dist", required=True, type=Path)
    parser.add_argument("--baseline", help="a second ritmora binary to run beside the first")
    parser.add_argument("--webdriver-ritmora", help="a build with WebDriver support, to capture the static board")
    parser.add_argument("--programs", default="ritmora,floor,vue,content,chromium",
                        help="which programs to run, of ritmora, floor, vue, content, nojit, chromium, "
                        "baseline and static")
    parser.add_argument("--sizes", default="0,10,50,10x100,10x300",
                        help='years of history of 20 habits ("10") or of more ("10x300"), comma-separated')
    parser.add_argument("--rounds", type=int, default=15)
    parser.add_argument("--settle-ms", type=int, default=5000)
    # Private_Dirty barely moves between rounds while the wait for it is most of a run's time.
    parser.add_argument("--memory-rounds", type=int, default=5)
    parser.add_argument("--out", required=True, type=Path)
    args = parser.parse_args()
    sizes = args.sizes.split(",")
    programs = args.programs.split(",")
    if args.baseline and "baseline" not in programs:
        programs.append("baseline")
    if "baseline" in programs and not args.baseline:
        parser.error("the baseline program needs --baseline")
    if "static" in programs and not args.webdriver_ritmora:
        parser.error("the static program needs --webdriver-ritmora")

    root = Path(tempfile.mkdtemp(prefix="ritmora-bench-"))
    servers = []
    try:
        vue = root / "vue"
        vue_folder(vue)
        runs = [{"program": "floor", "colours": FLOOR, "command": lambda home: [args.floor]},
                {"program": "vue", "colours": FLOOR, "command": lambda home: [args.floor, str(vue)]}]
        files = {}
        for size in sizes:
            store_file = root / f"store-{size}.bin"
            store_file.write_text(store_text(store(datetime.date.today(), size)), encoding="utf-8")
            files[size] = store_file.stat().st_size
            folder = root / f"content-{size}"
            content_folder(args.dist, store_file, folder)
            server, url = start_http(folder)
            static = root / f"static-{size}"
            if "static" in programs:
                with open(args.out.with_suffix(f".static-{size}.log"), "w") as log:
                    static_board_folder(args.webdriver_ritmora, args.dist, store_file, static, log)
            servers.append(server)
            runs += [
                {"program": "ritmora", "size": size, "store": store_file, "colours": BOARD,
                 "command": lambda home: [args.ritmora]},
                {"program": "content", "size": size, "colours": BOARD,
                 "command": lambda home, folder=folder: [args.floor, str(folder)]},
                {"program": "nojit", "size": size, "colours": BOARD, "env": {"JSC_useJIT": "0"},
                 "command": lambda home, folder=folder: [args.floor, str(folder)]},
                {"program": "chromium", "size": size, "colours": BOARD,
                 "command": chromium_command(args.chromium, url)},
                {"program": "baseline", "size": size, "store": store_file, "colours": BOARD,
                 "command": lambda home: [args.baseline]},
                {"program": "static", "size": size, "colours": BOARD,
                 "command": lambda home, static=static: [args.floor, str(static)]},
            ]
        runs = [run for run in runs if run["program"] in programs]

        results = []
        with desktop() as base_env, open(args.out.with_suffix(".log"), "w") as log:
            for round_number in range(args.rounds):
                shift = round_number % len(runs)
                for run in runs[shift:] + runs[:shift]:
                    name = run["program"]
                    keep = round_number == args.rounds - 1 and run.get("size", SNAPSHOT_SIZE) == SNAPSHOT_SIZE
                    snapshot = args.out.parent / f"painted-{name}.ppm" if keep else None
                    with_memory = round_number < args.memory_rounds
                    result = measure(args, run, base_env, log, snapshot, args.settle_ms if with_memory else 0)
                    if not with_memory:
                        for field in ("pss_kib", "private_dirty_kib", "processes"):
                            result.pop(field)
                    elif name in ("ritmora", "baseline"):
                        result["host_private_dirty_kib"] = host_private_dirty(result, run["command"]("")[0])
                    for picture in (snapshot, early(snapshot)) if snapshot else ():
                        if picture.exists():
                            to_png(picture, picture.with_suffix(".png"))
                    result.update(program=name, size=run.get("size"), round=round_number)
                    results.append(result)
                    size = "" if run.get("size") is None else size_label(run["size"])
                    memory = (f"  Private_Dirty {result['private_dirty_kib'] / 1024:6.1f} MiB  PSS "
                              f"{result['pss_kib'] / 1024:6.1f} MiB in {len(result['processes'])} processes"
                              if with_memory else "")
                    if "host_private_dirty_kib" in result:
                        memory += f", host alone {result['host_private_dirty_kib'] / 1024:6.1f} MiB"
                    print(f"  round {round_number + 1}/{args.rounds} {name:8} {size:18}  painted "
                          f"{result['paint_ms']:7.1f} ms{memory}", flush=True)
        args.out.write_text(json.dumps({"settle_ms": args.settle_ms, "rounds": args.rounds,
                                        "memory_rounds": min(args.memory_rounds, args.rounds), "store_bytes": files,
                                        "runs": results}, indent=2))
        print_ratios(results)
    finally:
        for server in servers:
            server.terminate()
            server.wait(timeout=10)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
