#!/usr/bin/env python3
"""Writes quwei.ico: one 32 x 32 image with a 256-colour palette, a red 区 on white.

The glyph is drawn from rectangles and two diagonal strokes, sampled 4 x 4 per pixel; the
palette holds the 17 shades from white to red that the coverage can give. Run it again only to
change the picture: the build uses the committed quwei.ico.
"""
import struct
import sys

SIZE = 32
SAMPLES = 4
RED = (0xD8, 0x10, 0x10)
WHITE = (0xFF, 0xFF, 0xFF)


def inside(x, y):
    """Whether the point (x, y), in pixels from the top-left corner, lies on the glyph."""
    # 匚: top bar, left bar, bottom bar.
    if 4 <= x < 28 and 4 <= y < 7:
        return True
    if 4 <= x < 7 and 4 <= y < 28:
        return True
    if 4 <= x < 29 and 25 <= y < 28:
        return True
    # 乂: two strokes from corner to corner of the inner box, 3 pixels wide.
    x0, y0, x1, y1 = 10.0, 9.5, 25.0, 22.5
    if x0 - 1 <= x <= x1 + 1 and y0 - 1 <= y <= y1 + 1:
        dx, dy = x1 - x0, y1 - y0
        norm = (dx * dx + dy * dy) ** 0.5
        down = abs((x - x0) * dy - (y - y0) * dx) / norm
        up = abs((x - x0) * -dy - (y - y1) * dx) / norm
        t = ((x - x0) * dx + (y - y0) * dy) / (norm * norm)
        if 0 <= t <= 1 and (down <= 1.5 or up <= 1.5):
            return True
    return False


def coverage(px, py):
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            if inside(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES):
                hits += 1
    return hits  # 0 .. 16


def main(path):
    levels = SAMPLES * SAMPLES
    palette = b""
    for i in range(256):
        if i <= levels:
            c = [round(WHITE[k] + (RED[k] - WHITE[k]) * i / levels) for k in range(3)]
        else:
            c = [0, 0, 0]
        palette += bytes((c[2], c[1], c[0], 0))  # RGBQUAD: blue, green, red, reserved

    rows = []
    for y in range(SIZE):
        rows.append(bytes(coverage(x, y) for x in range(SIZE)))
    pixels = b"".join(reversed(rows))  # bottom-up
    mask = bytes(SIZE * SIZE // 8)  # every pixel opaque; rows of 4 bytes, already aligned

    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 8, 0,
                         len(pixels) + len(mask), 0, 0, 256, 0)
    image = header + palette + pixels + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 0, 0, 1, 8, len(image), 6 + 16)
    with open(path, "wb") as f:
        f.write(directory + entry + image)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "quwei.ico")
