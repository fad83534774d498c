#!/usr/bin/env python3
"""Draws the five program icons (16, 32 and 48 pixels, 32-bit with alpha) and writes them as .ico
files beside this script. Shapes are described in a 1x1 unit square and supersampled 4x4 per pixel,
so every size comes from the same drawing. Run again after changing a shape; the output is
deterministic."""
import math
import os
import struct

SIZES = (16, 32, 48)
SS = 4  # samples per pixel along each axis


def rounded_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1


def rect(x, y, x0, y0, x1, y1):
    return x0 <= x <= x1 and y0 <= y <= y1


def segment(x, y, ax, ay, bx, by, w):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    px, py = ax + t * dx, ay + t * dy
    return (x - px) ** 2 + (y - py) ** 2 <= (w / 2) ** 2


def ring(x, y, cx, cy, r, w, a0, a1):
    d = math.hypot(x - cx, y - cy)
    if abs(d - r) > w / 2:
        return False
    a = math.degrees(math.atan2(cy - y, x - cx)) % 360
    return a0 <= a <= a1


def background(top, bottom):
    def shade(x, y):
        if not rounded_rect(x, y, 0.03, 0.03, 0.97, 0.97, 0.2):
            return None
        t = y
        return tuple(int(top[i] * (1 - t) + bottom[i] * t) for i in range(3))
    return shade


WHITE = (255, 255, 255)


def quikora(x, y):
    # A gauge: an arc from 200 to 340 degrees round the bottom opening, and a needle.
    if ring(x, y, 0.5, 0.58, 0.3, 0.09, 0, 180) or ring(x, y, 0.5, 0.58, 0.3, 0.09, 330, 360) \
            or ring(x, y, 0.5, 0.58, 0.3, 0.09, 180, 210):
        return WHITE
    if segment(x, y, 0.5, 0.58, 0.72, 0.36, 0.08) or (x - 0.5) ** 2 + (y - 0.58) ** 2 <= 0.07 ** 2:
        return (255, 214, 64)
    return None


def priowatch(x, y):
    # Two arrows, up and down: priorities raised and lowered.
    up = segment(x, y, 0.36, 0.8, 0.36, 0.28, 0.1) or segment(x, y, 0.36, 0.22, 0.2, 0.4, 0.1) \
        or segment(x, y, 0.36, 0.22, 0.52, 0.4, 0.1)
    down = segment(x, y, 0.64, 0.2, 0.64, 0.72, 0.1) or segment(x, y, 0.64, 0.78, 0.48, 0.6, 0.1) \
        or segment(x, y, 0.64, 0.78, 0.8, 0.6, 0.1)
    return WHITE if up or down else None


def tapquit(x, y):
    if segment(x, y, 0.28, 0.28, 0.72, 0.72, 0.14) or segment(x, y, 0.72, 0.28, 0.28, 0.72, 0.14):
        return WHITE
    return None


def chargeline(x, y):
    outline = rect(x, y, 0.16, 0.32, 0.78, 0.68) and not rect(x, y, 0.22, 0.38, 0.72, 0.62)
    cap = rect(x, y, 0.78, 0.42, 0.86, 0.58)
    fill = rect(x, y, 0.26, 0.42, 0.56, 0.58)
    return WHITE if outline or cap or fill else None


def benchmark(x, y):
    bars = rect(x, y, 0.2, 0.55, 0.34, 0.8) or rect(x, y, 0.43, 0.38, 0.57, 0.8) \
        or rect(x, y, 0.66, 0.2, 0.8, 0.8)
    return WHITE if bars else None


ICONS = {
    "quikora": (background((122, 33, 164), (72, 3, 110)), quikora),
    "priowatch": (background((40, 140, 150), (14, 88, 100)), priowatch),
    "tapquit": (background((226, 62, 52), (160, 20, 20)), tapquit),
    "chargeline": (background((64, 180, 70), (26, 120, 40)), chargeline),
    "benchmark": (background((56, 120, 220), (24, 64, 160)), benchmark),
}


def render(size, bg, glyph):
    """Returns rows of (b, g, r, a) from top to bottom."""
    rows = []
    n = SS * SS
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SS):
                for sx in range(SS):
                    x = (px + (sx + 0.5) / SS) / size
                    y = (py + (sy + 0.5) / SS) / size
                    base = bg(x, y)
                    if base is None:
                        continue
                    c = glyph(x, y) or base
                    acc[0] += c[0]
                    acc[1] += c[1]
                    acc[2] += c[2]
                    acc[3] += 1
            if acc[3]:
                a = acc[3] * 255 // n
                row.append((acc[2] // acc[3], acc[1] // acc[3], acc[0] // acc[3], a))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def dib(size, rows):
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = b"".join(bytes(p) for row in reversed(rows) for p in row)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for i, p in enumerate(row):
            if p[3] == 0:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bits
    return header + pixels + bytes(mask)


def write_ico(path, bg, glyph):
    images = [dib(s, render(s, bg, glyph)) for s in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, img in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    out += b"".join(images)
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for name, (bg, glyph) in ICONS.items():
        write_ico(os.path.join(here, name + ".ico"), bg, glyph)
        print("wrote", name + ".ico")
