#!/usr/bin/python3
"""Renders icon.svg into the packaging icons beside it and the hicolor theme icons under hicolor/.

Needs PyGObject with GdkPixbuf and its SVG loader (Debian: python3-gi, gir1.2-gdkpixbuf-2.0,
librsvg2-common). Run it from anywhere after changing icon.svg, then commit the results.
"""
import struct
from pathlib import Path

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

HERE = Path(__file__).resolve().parent
SOURCE = HERE / "icon.svg"

# Apple's PNG-carrying icon types by pixel size; 32, 64, 256 and 512 appear twice
# because a Retina entry of one size is the plain entry of the next.
ICNS_TYPES = [
    (b"icp4", 16), (b"icp5", 32), (b"ic11", 32), (b"ic12", 64), (b"ic07", 128),
    (b"ic13", 256), (b"ic08", 256), (b"ic14", 512), (b"ic09", 512), (b"ic10", 1024),
]
ICO_SIZES = [16, 24, 32, 48, 64, 128, 256]
# The freedesktop icon theme's folders, named after the desktop entry's Icon key.
HICOLOR_SIZES = [16, 24, 32, 48, 64, 128, 256, 512]
HICOLOR_NAME = "app.ritmora.tracker.png"


def png(size: int) -> bytes:
    pixbuf = GdkPixbuf.Pixbuf.new_from_file_at_size(str(SOURCE), size, size)
    if pixbuf.get_width() != size or pixbuf.get_height() != size or not pixbuf.get_has_alpha():
        raise SystemExit(f"rendering at {size}px did not give a square RGBA image")
    ok, data = pixbuf.save_to_bufferv("png", [], [])
    if not ok:
        raise SystemExit(f"cannot encode the {size}px PNG")
    return bytes(data)


def icns(pngs: dict[int, bytes]) -> bytes:
    body = b"".join(kind + struct.pack(">I", 8 + len(pngs[size])) + pngs[size] for kind, size in ICNS_TYPES)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def ico(pngs: dict[int, bytes]) -> bytes:
    header = struct.pack("<HHH", 0, 1, len(ICO_SIZES))
    offset = len(header) + 16 * len(ICO_SIZES)
    directory, images = b"", b""
    for size in ICO_SIZES:
        data = pngs[size]
        side = 0 if size == 256 else size  # 0 stands for 256 in the one-byte fields
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset + len(images))
        images += data
    return header + directory + images


def main() -> None:
    sizes = {size for _, size in ICNS_TYPES} | set(ICO_SIZES) | set(HICOLOR_SIZES)
    pngs = {size: png(size) for size in sorted(sizes)}
    outputs = {
        "32x32.png": pngs[32],
        "128x128.png": pngs[128],
        "128x128@2x.png": pngs[256],
        "icon.icns": icns(pngs),
        "icon.ico": ico(pngs),
    }
    for size in HICOLOR_SIZES:
        outputs[f"hicolor/{size}x{size}/apps/{HICOLOR_NAME}"] = pngs[size]
    for name, data in outputs.items():
        (HERE / name).parent.mkdir(parents=True, exist_ok=True)
        (HERE / name).write_bytes(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
