"""The Windows icon as tools/windows/draw-icon.sh draws it from packaging/quilvane.svg.

Reads the .ico itself (its directory, then each frame as the bottom-up BGRA
bitmap ImageMagick writes), so the check does not depend on the tools that made it:
every size Windows asks for is there, and the 32 px frame shows the lilac
tile with the dark flower and its yellow heart, on a transparent corner.
"""

import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SIZES = [16, 24, 32, 48, 256]
# (size, x, y, what is there, RGBA); x from the left, y from the top.
PROBES = [
    (32, 4, 16, "the lilac tile at the left edge", (177, 144, 242, 255)),
    (32, 16, 16, "the flower's yellow heart", (255, 226, 122, 255)),
    (32, 16, 10, "a dark petal", (25, 23, 42, 255)),
    (32, 0, 0, "the corner outside the rounded tile", (0, 0, 0, 0)),
    (256, 32, 128, "the lilac tile at the left edge", (177, 144, 242, 255)),
]
TOLERANCE = 12  # per channel: librsvg's antialiasing differs a little between versions


def bitmap_pixels(data, size):
    """RGBA rows of a 32-bit icon bitmap (stored bottom-up as BGRA, the mask after it)."""
    header, width, height, _, bits = struct.unpack("<IiiHH", data[:16])
    if bits != 32 or width != size or height != 2 * size:
        raise ValueError(f"bitmap frame is {width}x{height // 2} at {bits} bits")
    pixels = data[header : header + size * size * 4]
    rows = []
    for y in range(size):
        row = pixels[(size - 1 - y) * size * 4 : (size - y) * size * 4]
        rows.append([(row[x + 2], row[x + 1], row[x], row[x + 3]) for x in range(0, size * 4, 4)])
    return rows


def frames(path):
    """{size: RGBA rows} for every square frame of the .ico."""
    with open(path, "rb") as f:
        data = f.read()
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    if (reserved, kind) != (0, 1):
        raise ValueError("not an icon file")
    found = {}
    for i in range(count):
        width, height, _, _, _, _, length, offset = struct.unpack(
            "<BBBBHHII", data[6 + 16 * i : 22 + 16 * i]
        )
        size = width or 256
        if (height or 256) != size:
            continue
        body = data[offset : offset + length]
        if body.startswith(b"\x89PNG"):
            raise ValueError(f"the {size} px frame is a PNG; this reader takes bitmaps only")
        found[size] = bitmap_pixels(body, size)
    return found


def main():
    failures = []
    with tempfile.TemporaryDirectory() as work:
        icon = os.path.join(work, "quilvane.ico")
        subprocess.run(
            ["bash", os.path.join(ROOT, "tools/windows/draw-icon.sh"),
             os.path.join(ROOT, "packaging/quilvane.svg"), icon],
            check=True,
        )
        drawn = frames(icon)
    for size in SIZES:
        if size not in drawn:
            failures.append(f"no {size} px frame (found {sorted(drawn)})")
    for size, x, y, what, want in PROBES:
        if size not in drawn:
            continue
        got = drawn[size][y][x]
        ok = all(abs(g - w) <= TOLERANCE for g, w in zip(got, want))
        print(f"{'ok' if ok else 'FAIL'}: {size} px at ({x},{y}), {what}: {got}, want {want}")
        if not ok:
            failures.append(f"{size} px at ({x},{y}) is {got}, not {what} {want}")
    for failure in failures:
        print("FAIL:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
