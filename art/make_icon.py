#!/usr/bin/env python3
"""Draws the program's icon, a red 区 on white, in the forms the builds need.

    make_icon.py [quwei.ico]        one 32 x 32 image with a 256-colour palette (quwei.exe)
    make_icon.py --png SIZE FILE    a SIZE x SIZE PNG, true colour (the Linux icon theme)
    make_icon.py --svg FILE         the same shapes as vectors

The glyph is drawn from rectangles and two diagonal strokes on a 32-unit grid, sampled 4 x 4 per
pixel at every size; the palette of the .ico holds the 17 shades from white to red that the
coverage can give. The Windows build uses the committed quwei.ico; the Linux build draws the PNGs
and the SVG when it is built, the web build the page's PNGs.
"""
import struct
import sys
import zlib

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


def coverage(px, py, scale=1.0):
    """Samples of pixel (px, py) on the glyph; `scale` is grid units per pixel."""
    hits = 0
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            if inside((px + (sx + 0.5) / SAMPLES) * scale, (py + (sy + 0.5) / SAMPLES) * scale):
                hits += 1
    return hits  # 0 .. 16


def shade(hits):
    levels = SAMPLES * SAMPLES
    return bytes(round(WHITE[k] + (RED[k] - WHITE[k]) * hits / levels) for k in range(3))


def write_png(size, path):
    scale = SIZE / size
    raw = b"".join(b"\0" + b"".join(shade(coverage(x, y, scale)) for x in range(size))
                   for y in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    png = (b"\x89PNG\r\n\x1a\n"
           + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9))
           + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def write_svg(path):
    red = "#%02x%02x%02x" % RED
    x0, y0, x1, y1 = 10.0, 9.5, 25.0, 22.5
    svg = f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="{SIZE}" height="{SIZE}" viewBox="0 0 {SIZE} {SIZE}">
  <rect width="{SIZE}" height="{SIZE}" fill="#ffffff"/>
  <g fill="{red}">
    <rect x="4" y="4" width="24" height="3"/>
    <rect x="4" y="4" width="3" height="24"/>
    <rect x="4" y="25" width="25" height="3"/>
  </g>
  <g stroke="{red}" stroke-width="3">
    <line x1="{x0}" y1="{y0}" x2="{x1}" y2="{y1}"/>
    <line x1="{x0}" y1="{y1}" x2="{x1}" y2="{y0}"/>
  </g>
</svg>
"""
    with open(path, "w", encoding="utf-8") as f:
        f.write(svg)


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
    if len(sys.argv) == 4 and sys.argv[1] == "--png":
        write_png(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "--svg":
        write_svg(sys.argv[2])
    else:
        main(sys.argv[1] if len(sys.argv) > 1 else "quwei.ico")
