"""Renders each portrait source here to a 160x160 lossy WebP one folder up.

Needs Debian's python3-gi with gir1.2-gdkpixbuf-2.0 (SVG loader) and cwebp.
"""
import pathlib
import subprocess
import tempfile

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

SIZE = 160
HERE = pathlib.Path(__file__).resolve().parent

for source in sorted(HERE.glob("*.svg")):
    pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_size(str(source), SIZE, SIZE)
    target = HERE.parent / f"{source.stem}.webp"
    with tempfile.NamedTemporaryFile(suffix=".png") as png:
        pixbuf.savev(png.name, "png", [], [])
        subprocess.run(["cwebp", "-quiet", "-q", "80", png.name, "-o", str(target)], check=True)
    print(target.name)
