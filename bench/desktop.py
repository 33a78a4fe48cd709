"""What every bench program runs in: a private Xvfb display, a private session bus, and a fresh
home per start with the store of a given history in place."""
import os
import shutil
import subprocess
import tempfile
from contextlib import contextmanager
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
# The end-to-end tests' private session bus: nothing (no accessibility bus) is activated on it.
BUS_CONFIG = REPO / "tests/e2e/harness/session-bus.conf"
APP_IDENTIFIER = "app.ritmora.tracker"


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


@contextmanager
def desktop():
    """A display and a bus; yields the environment every program starts from."""
    helpers = []
    try:
        xvfb, display = start_display()
        helpers.append(xvfb)
        bus, address = start_bus()
        helpers.append(bus)
        yield {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "DISPLAY": display,
            "DBUS_SESSION_BUS_ADDRESS": address,
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
        }
    finally:
        for helper in reversed(helpers):
            helper.terminate()
            helper.wait(timeout=10)


@contextmanager
def fresh_home(base_env, name, store=None):
    """A home of its own, with `store` (a file) as the app's store.bin; yields (env, data dir)."""
    home = Path(tempfile.mkdtemp(prefix=f"ritmora-bench-{name}-"))
    try:
        runtime = home / "runtime"
        runtime.mkdir(mode=0o700)
        data = home / ".local/share" / APP_IDENTIFIER
        data.mkdir(parents=True)
        if store is not None:
            shutil.copyfile(store, data / "store.bin")
        env = dict(base_env, HOME=str(home), XDG_RUNTIME_DIR=str(runtime), XDG_DATA_HOME=str(home / ".local/share"),
                   XDG_CONFIG_HOME=str(home / ".config"), XDG_CACHE_HOME=str(home / ".cache"))
        yield env, data
    finally:
        shutil.rmtree(home, ignore_errors=True)
