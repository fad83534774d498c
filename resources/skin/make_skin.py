#!/usr/bin/env python3
"""Draws every image of the Quikora suite and writes them into resources/Images/:

  the main program's twenty skin images (list rows, scrollbar and arrows, buttons, indicators,
  slider, toggles, logo), the picker's icon strips tvf_f1.jpg and tvf_f2.jpg, the close button's
  closebutton.gif and closebuttonic.gif, and Benchmark's item-dual.png and benchmark.jpg
  (Benchmark shares logo.png with the main program).

Run:  python3 resources/skin/make_skin.py [output folder]
The output folder defaults to resources/Images beside this folder. Needs only python3 (Debian
package python3); the PNG, GIF and JPEG writers are our own (imgcodec.py), so the files come out
byte for byte the same on every run. The images are committed; the build does not run this.

Design rules the code depends on:
- Skin images are drawn at double resolution and shown at half size on a 240x320 screen, where
  the platform's stretch copy keeps every second pixel. Lines and details are therefore at least
  two pixels wide, and gradients change every second row.
- The key colour magenta (255, 0, 255) is used only in PNGs that every caller draws keyed;
  shapes in them have a hard, dark edge against the key, so no pixel is a blend of key and shape.
  Images that some page draws opaque (button.png on the memory page) have the page background
  (201, 199, 199) around their shape instead.
- JPEG parts that are drawn opaque over a list row (database indicator, toggle indicator) carry
  the row's own background, so they sit seamlessly in it.
- The picker's strips mark transparent pixels with pure green (0, 255, 0); icons have hard edges.
"""
import math
import os
import random
import sys

sys.dont_write_bytecode = True  # leave no cache folder beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from draw import (Canvas, arc, circle, clamp, grow, hgrad, mix, polygon, polyline, rrect,  # noqa: E402
                  scale, segment, shift, subtract, union, vgrad)
import imgcodec  # noqa: E402

# ------------------------------------------------------------------------------------------ palette
BG = (201, 199, 199)          # page background of the main program and Benchmark
KEY = (255, 0, 255)           # transparent key of the skin PNGs and the close button
GREEN_KEY = (0, 255, 0)       # transparent key of the picker's icon strips
WHITE = (255, 255, 255)
PURPLE_HI = (128, 40, 170)    # the product colour, as in the program icons
PURPLE = (92, 3, 134)
PURPLE_LO = (66, 2, 100)
INK = (44, 0, 66)             # dark outline of keyed shapes
YELLOW_HI = (255, 226, 112)   # pressed state
YELLOW = (255, 214, 64)
YELLOW_LO = (240, 182, 34)
RED = (206, 36, 36)
RUN_HI, RUN_LO, RUN_EDGE = (88, 196, 96), (30, 132, 46), (16, 84, 28)
OFF_HI, OFF_LO, OFF_EDGE = (196, 193, 199), (150, 147, 154), (104, 100, 108)
FACE_HI, FACE_LO = (255, 255, 255), (224, 219, 231)   # light button face (black captions)

ROW_HEIGHT = 80


def snap(colour):
    """Moves each channel to 4k + 2, so that a decoding error of one unit stays inside the same
    group of four values: a halving copy that ANDs neighbouring pixels (the platform's default
    stretch mode) then changes the colour by at most three units instead of breaking it apart."""
    return tuple(4 * int(round((v - 2) / 4.0)) + 2 for v in colour)


def row_colour(y):
    """The list row (item.jpg), by pixel row: a light card with a highlight line on top and a
    separator line at the bottom; rows follow each other without a gap (pitch = height). The
    shading steps in bands of eight rows, so each 8x8 block of the JPEG is flat and decodes exactly."""
    y = int(y)
    if y < 2:
        return snap((254, 254, 254))
    if y >= ROW_HEIGHT - 2:
        return snap((150, 144, 158))
    return snap(mix((243, 241, 245), (218, 214, 222), (y // 8) / 9.0))


def row_canvas(width):
    c = Canvas(width, ROW_HEIGHT)
    c.fill(lambda x, y: row_colour(y))
    return c


def divider(c, x):
    """A vertical groove two pixels wide between a row's indicator cell and the rest of the row."""
    for y in range(2, ROW_HEIGHT - 2):
        col = row_colour(y)
        c.set(x, y, snap(mix(col, (150, 144, 158), 0.45)))
        c.set(x + 1, y, snap(mix(col, WHITE, 0.6)))


# -------------------------------------------------------------------------------------- list rows

def item():
    return row_canvas(480)


def toggle(on):
    """item_on.jpg / item_off.jpg: the square cell at the left of a switch row (and the display
    page's animation switch): a check box on the row's own background."""
    c = row_canvas(80)
    divider(c, 76)
    box = rrect(21, 21, 59, 59, 9)
    if on:
        c.shape(box, PURPLE_LO)
        c.shape(rrect(24, 24, 56, 56, 7), vgrad(PURPLE_HI, PURPLE, 24, 56, 2))
        c.shape(polyline([(30, 40), (37.5, 47.5), (50, 32)], 6.5), WHITE)
    else:
        c.shape(box, (124, 118, 132))
        c.shape(rrect(24, 24, 56, 56, 7), vgrad((236, 234, 239), WHITE, 24, 56, 2))
    return c


def db_indicator(on):
    """ind_db_on.jpg / ind_db_off.jpg: the left cell of a task row, full row height; a bookmark
    ribbon that is filled when the program is kept in the task database."""
    c = row_canvas(40)
    divider(c, 36)
    ribbon = polygon([(9, 22), (27, 22), (27, 58), (18, 49), (9, 58)])
    if on:
        c.shape(ribbon, PURPLE_LO)
        c.shape(grow(ribbon, -2.5), vgrad(PURPLE_HI, PURPLE, 22, 56, 2))
        c.shape(rrect(12, 26, 24, 30, 2), (214, 170, 240))
    else:
        c.shape(ribbon, (140, 134, 148))
        c.shape(grow(ribbon, -2.5), (247, 246, 249))
    return c


# -------------------------------------------------------------------------------------- scrollbar

SCROLL_W = 40


def scroll_track(height, margin_colour):
    """The scrollbar groove: magenta margins when the scrollbar itself is drawn keyed, the page
    background when the arrows (opaque JPEGs lying on the scrollbar) repeat its cross-section."""
    c = Canvas(SCROLL_W, height, margin_colour)
    hard = margin_colour == KEY
    c.shape(rrect(6, 2, 34, height - 2, 14), (128, 121, 136), hard=hard)
    c.shape(rrect(8, 4, 32, height - 4, 12), hgrad((172, 168, 178), (198, 195, 201), 8, 32))
    c.shape(rrect(18, 16, 22, height - 16, 2), (160, 155, 166))
    return c


def scrollbar():
    return scroll_track(400, KEY)


def scroll_arrow(up, pushed):
    c = scroll_track(400, BG).crop(0, 160, SCROLL_W, 240)
    c.shape(rrect(3, 5, 37, 75, 10), INK)
    face = vgrad(YELLOW_HI, YELLOW_LO, 7, 73, 2) if pushed else vgrad(PURPLE_HI, PURPLE_LO, 7, 73, 2)
    c.shape(rrect(5, 7, 35, 73, 8), face)
    dy = 2 if pushed else 0
    tri = [(20, 30), (31, 48), (9, 48)] if up else [(9, 32), (31, 32), (20, 50)]
    c.shape(polygon([(x, y + dy) for x, y in tri]), INK if pushed else WHITE)
    return c


# ---------------------------------------------------------------------------------------- buttons

def face_button(width, height, pushed, radius, side=4):
    """A light button with a purple rim on the page background; captions are drawn on it in black
    (green or red for the monitor button), so the face stays light. Pressed it turns yellow.
    side is the rim's width at the left and right ends (4 above and below)."""
    c = Canvas(width, height, BG)
    c.shape(rrect(2, 2, width - 2, height - 2, radius), PURPLE)
    inner = rrect(2 + side, 6, width - 2 - side, height - 6, radius - 4)
    if pushed:
        c.shape(inner, vgrad(YELLOW_LO, YELLOW_HI, 6, height - 6, 2))
    else:
        c.shape(inner, vgrad(FACE_HI, FACE_LO, 6, height - 6, 2))
        c.shape(rrect(2 + side, height - 12, width - 2 - side, height - 6, radius - 4),
                (214, 208, 222), alpha=0.5)
    return c


def button(pushed):
    return face_button(144, 60, pushed, 14)


def button_small(pushed):
    c = Canvas(36, 36, KEY)
    c.shape(rrect(2, 2, 34, 34, 10), INK, hard=True)
    c.shape(rrect(5, 5, 31, 31, 7),
            vgrad(YELLOW_LO, YELLOW_HI, 5, 31, 2) if pushed else vgrad(FACE_HI, FACE_LO, 5, 31, 2))
    return c


def item_dual():
    """Benchmark's button face: normal and pressed halves side by side, each 226x80. Its buttons
    are 113x40 or 40x20 scaled units, so a half is shrunk up to 5.65 times across: the rim at the
    ends is 7 pixels wide so that a copy keeping one column in six still meets it."""
    c = Canvas(452, 80, BG)
    c.blit(face_button(226, 80, False, 16, side=7), 0, 0)
    c.blit(face_button(226, 80, True, 16, side=7), 226, 0)
    return c


# ----------------------------------------------------------------------------- task row indicators

def cpu_usage():
    """cpuusage.png: a processor chip in front of the CPU figure."""
    c = Canvas(32, 32, KEY)
    pin = (118, 112, 126)
    for p in (10, 15, 20):
        c.shape(rrect(p, 3, p + 2, 9, 0), pin, hard=True)
        c.shape(rrect(p, 23, p + 2, 29, 0), pin, hard=True)
        c.shape(rrect(3, p, 9, p + 2, 0), pin, hard=True)
        c.shape(rrect(23, p, 29, p + 2, 0), pin, hard=True)
    c.shape(rrect(7, 7, 25, 25, 3), INK, hard=True)
    c.shape(rrect(9, 9, 23, 23, 2), vgrad(PURPLE_HI, PURPLE_LO, 9, 23, 2))
    c.shape(rrect(12, 12, 20, 20, 1.5), YELLOW)
    return c


def run_indicator(on):
    """ind_on.png / ind_off.png: the run/close button at the end of a task row, a power sign on a
    green (running) or grey (not running) disc."""
    c = Canvas(32, 32, KEY)
    c.shape(circle(16, 16, 15), RUN_EDGE if on else OFF_EDGE, hard=True)
    c.shape(circle(16, 16, 13), vgrad(RUN_HI, RUN_LO, 3, 29, 2) if on else vgrad(OFF_HI, OFF_LO, 3, 29, 2))
    glyph = WHITE if on else (246, 245, 248)
    c.shape(arc(16, 17, 7.5, 3.2, 125, 55), glyph)
    c.shape(segment(16, 7, 16, 16, 3.2), glyph)
    return c


def slider_bar():
    """sliderbar.jpg: the priority (and glyph cache) track, stretched to any length: a flat groove
    with a shadow under its top edge. Flat, because the track is shrunk by uneven factors and a
    gradient would break into streaks where neighbouring columns are merged."""
    c = Canvas(240, 12, snap((108, 102, 116)))
    c.fill(snap((206, 198, 218)), (2, 2, 238, 10))
    c.fill(snap((160, 150, 174)), (2, 2, 238, 4))
    return c


def slider_knob():
    c = Canvas(20, 36, INK)
    c.fill(vgrad(PURPLE_HI, PURPLE_LO, 2, 34, 2), (2, 2, 18, 34))
    c.fill((170, 110, 214), (2, 2, 18, 4))
    for y in (12, 17, 22):
        c.fill((214, 180, 238), (6, y, 14, y + 2))
    return c


# ------------------------------------------------------------------------------------------- logo

def gauge_emblem(cx, cy, size):
    """The product mark of the program icons: a gauge on a purple tile. Returns [(shape, paint)]."""
    s = size / 76.0
    h = size / 2.0
    return [
        (rrect(cx - h, cy - h, cx + h, cy + h, 16 * s), INK),
        (rrect(cx - h + 2 * s, cy - h + 2 * s, cx + h - 2 * s, cy + h - 2 * s, 14 * s),
         vgrad(PURPLE_HI, PURPLE_LO, cy - h, cy + h, 2)),
        (arc(cx, cy + 5 * s, 23 * s, 7 * s, -35, 215), WHITE),
        (segment(cx, cy + 5 * s, cx + 15 * s, cy + 5 * s - 15 * s, 6 * s), YELLOW),
        (circle(cx, cy + 5 * s, 6 * s), YELLOW),
    ]


def wordmark():
    """'Quikora' built from strokes (no font is needed). Units: stroke 7, x-height from y 42 to the
    baseline 70, ascenders from 28. Returns (shape, width) with the mark starting at x 0."""
    w = 7.0
    top, base = 42.0, 70.0
    mid = (top + base) / 2
    ro = (base - top) / 2          # outer radius of the round letters
    r = ro - w / 2
    parts = []
    x = 0.0
    gap = 4.5

    # Q: a capital ring from 28 to 70 with a tail.
    R = 21.0
    cx, cy = x + R, 49.0
    parts.append(arc(cx, cy, R - w / 2, w, 0, 360))
    parts.append(segment(cx + 6, cy + 8, cx + 17, cy + 20, w))
    x += 2 * R + gap
    # u
    parts.append(segment(x + w / 2, top, x + w / 2, mid + 2, w))
    parts.append(arc(x + ro, mid + 2, ro - w / 2, w, 180, 360))
    parts.append(segment(x + 2 * ro - w / 2, top, x + 2 * ro - w / 2, base, w))
    x += 2 * ro + gap
    # i
    parts.append(segment(x + w / 2, top, x + w / 2, base, w))
    parts.append(circle(x + w / 2, 32.5, w / 2 + 0.5))
    x += w + gap
    # k
    parts.append(segment(x + w / 2, 28, x + w / 2, base, w))
    parts.append(segment(x + w / 2 + 1, 60, x + 19, top + 1, w))
    parts.append(segment(x + 10, 55, x + 20, base - 1, w))
    x += 23 + gap
    # o
    parts.append(arc(x + ro, mid, r, w, 0, 360))
    x += 2 * ro + gap
    # r
    parts.append(segment(x + w / 2, top, x + w / 2, base, w))
    parts.append(arc(x + w / 2 + 10, mid + 1, 10, w, 55, 180))
    x += 21 + gap
    # a (single storey)
    parts.append(arc(x + ro, mid, r, w, 0, 360))
    parts.append(segment(x + 2 * ro - w / 2, top, x + 2 * ro - w / 2, base, w))
    x += 2 * ro
    return union(*parts), x


def logo():
    """logo.png, 300x100: the main program's menu and memory pages show it at half size, Benchmark's
    run page stretches it to 150x50 scaled units, so its 3:1 shape is kept on every screen."""
    c = Canvas(300, 100, BG)
    for shape, paint in gauge_emblem(46, 50, 76):
        c.shape(shape, paint)
    mark, width = wordmark()
    left, right = 96.0, 294.0
    k = min(1.0, (right - left) / width)
    # Scale the mark about its vertical middle (so it stays centred on the emblem) and place it.
    placed = shift(scale(mark, k, 0, 49), left, 0)
    c.shape(placed, vgrad(PURPLE, PURPLE_LO, 28, 70, 2))
    c.shape(rrect(left, 80, left + width * k, 84, 2), YELLOW)
    return c


# ----------------------------------------------------------------------------------- close button

def close_button_strip():
    """closebutton.gif: six 40x40 cells; tap action Minimise, Close, Menu at rest (0-2) and
    pressed (3-5); magenta is transparent."""
    c = Canvas(240, 40, KEY)
    for cell in range(6):
        action, pressed = cell % 3, cell >= 3
        ox = 40 * cell
        c.shape(rrect(ox + 2, 2, ox + 38, 38, 9), INK, hard=True)
        face = vgrad(YELLOW_HI, YELLOW_LO, 4, 36, 2) if pressed else vgrad(PURPLE_HI, PURPLE_LO, 4, 36, 2)
        c.shape(rrect(ox + 4, 4, ox + 36, 36, 7), face)
        ink = INK if pressed else WHITE
        dy = 1 if pressed else 0
        if action == 0:
            glyph = union(polyline([(ox + 13, 12 + dy), (ox + 20, 19 + dy), (ox + 27, 12 + dy)], 4),
                          segment(ox + 12, 27 + dy, ox + 28, 27 + dy, 4))
        elif action == 1:
            glyph = union(segment(ox + 13, 13 + dy, ox + 27, 27 + dy, 4.5),
                          segment(ox + 27, 13 + dy, ox + 13, 27 + dy, 4.5))
        else:
            glyph = union(*[segment(ox + 12, y + dy, ox + 28, y + dy, 4) for y in (13, 20, 27)])
        c.shape(glyph, ink, box=(ox, 0, ox + 40, 40))
    return c


def window_outline(x0, y0, x1, y1, colour=PURPLE, fill=WHITE):
    """A small program window: frame, title bar. Returns [(shape, paint)]."""
    return [
        (rrect(x0, y0, x1, y1, 2.5), colour),
        (rrect(x0 + 2.5, y0 + 7, x1 - 2.5, y1 - 2.5, 1), fill),
    ]


def menu_icons():
    """closebuttonic.gif: fourteen 32x32 cells on the menu's white, drawn at 16x16 beside the
    entries of the close button's menu (x = 0, 32, ..., 416)."""
    c = Canvas(448, 32, WHITE)

    def put(cell, items):
        ox = 32 * cell
        for shape, paint in items:
            c.shape(shift(shape, ox, 0), paint, box=(ox, 0, ox + 32, 32))

    cross = lambda cx, cy, s, w=4.0: union(segment(cx - s, cy - s, cx + s, cy + s, w),  # noqa: E731
                                           segment(cx + s, cy - s, cx - s, cy + s, w))
    # 0 tap action Minimise, 1 Close, 2 Menu
    put(0, [(union(polyline([(9, 9), (16, 16), (23, 9)], 4), segment(8, 24, 24, 24, 4)), PURPLE)])
    put(1, [(cross(16, 16, 8, 4.5), RED)])
    put(2, [(union(*[segment(7, y, 25, y, 4) for y in (9, 16, 23)]), PURPLE)])
    # 3 minimise now, 4 close now
    put(3, window_outline(3, 4, 29, 28) + [(segment(10, 22, 22, 22, 4), PURPLE)])
    put(4, window_outline(3, 4, 29, 28) + [(cross(16, 19, 4.5, 3.5), RED)])
    # 5 close all, 6 close all but the one in front
    put(5, window_outline(10, 2, 30, 20) + window_outline(2, 11, 22, 30) + [(cross(12, 23, 3.5, 3.2), RED)])
    put(6, window_outline(10, 2, 30, 20) + [(cross(25, 12, 3, 3.0), RED)] + window_outline(2, 11, 22, 30))
    # 7 switch to, 8 close one
    put(7, window_outline(2, 4, 24, 24) + [
        (union(segment(12, 20, 26, 20, 4), polyline([(21, 14), (27, 20), (21, 26)], 4)), (40, 150, 64))])
    put(8, [(union(*[segment(4, y, 18, y, 3.5) for y in (8, 16, 24)]), PURPLE), (cross(24, 16, 4.5, 3.8), RED)])
    # 9 a running program
    put(9, window_outline(3, 5, 29, 27) + [(rrect(8, 16, 24, 18, 1), (190, 170, 210))])
    # 10 system submenu: the device; 11 system entries: a gear
    put(10, [(rrect(8, 2, 24, 30, 4), PURPLE), (rrect(10.5, 6, 21.5, 22, 1), (214, 228, 246)),
             (circle(16, 26, 1.8), WHITE)])
    teeth = union(*[segment(16 + 7 * math.cos(math.radians(a)), 16 - 7 * math.sin(math.radians(a)),
                            16 + 12 * math.cos(math.radians(a)), 16 - 12 * math.sin(math.radians(a)), 4.5)
                    for a in range(0, 360, 45)])
    put(11, [(subtract(union(teeth, circle(16, 16, 9)), circle(16, 16, 4)), (96, 92, 110))])
    # 12 Today (home), 13 tap action submenu (a tap on a target)
    put(12, [(polygon([(16, 3), (30, 16), (26, 16), (26, 29), (6, 29), (6, 16), (2, 16)]), PURPLE),
             (rrect(13, 19, 19, 29, 1), YELLOW)])
    put(13, [(arc(16, 16, 12, 3, 0, 360), PURPLE), (arc(16, 16, 6.5, 3, 0, 360), PURPLE),
             (circle(16, 16, 3), YELLOW_LO)])
    return c


# -------------------------------------------------------------------------------- picker icon strip

def picker_strip(size):
    """tvf_f1.jpg (22x22 icons) and tvf_f2.jpg (44x44): open folder, closed folder, file; green is
    transparent. Drawn at their own size (not scaled down) so each is sharp."""
    k = size / 22.0
    c = Canvas(3 * size, size, GREEN_KEY)
    line = 1.0 * k
    edge = (150, 98, 16)
    back = vgrad((250, 214, 110), (232, 176, 50), 3 * k, 19 * k)

    def sc(points, ox):
        return [(ox + x * k, y * k) for x, y in points]

    def folder(ox, open_):
        tab = polygon(sc([(2, 4), (8, 4), (10, 6), (20, 6), (20, 18), (2, 18)], ox))
        c.shape(tab, edge, hard=True, box=(ox, 0, ox + size, size))
        c.shape(grow(tab, -line), back, box=(ox, 0, ox + size, size))
        if open_:
            flap = polygon(sc([(5, 9), (21.5, 9), (18.5, 18.5), (1.5, 18.5)], ox))
            c.shape(flap, edge, hard=True, box=(ox, 0, ox + size, size))
            c.shape(grow(flap, -line), vgrad((255, 236, 160), (246, 200, 86), 9 * k, 18 * k),
                    box=(ox, 0, ox + size, size))
        else:
            c.shape(rrect(ox + 3 * k, 8.5 * k, ox + 19 * k, 9.5 * k, 0), (255, 232, 150),
                    box=(ox, 0, ox + size, size))

    folder(0, True)
    folder(size, False)
    ox = 2 * size
    box = (ox, 0, ox + size, size)
    page = polygon(sc([(4, 1.5), (13.5, 1.5), (18.5, 6.5), (18.5, 20.5), (4, 20.5)], ox))
    c.shape(page, (96, 96, 110), hard=True, box=box)
    c.shape(grow(page, -line), WHITE, box=box)
    c.shape(polygon(sc([(13, 1.5), (18.5, 7), (13, 7)], ox)), (96, 96, 110), box=box)
    # A program: a small window with a purple title bar.
    c.shape(rrect(ox + 6.5 * k, 9.5 * k, ox + 16 * k, 18 * k, 0.8 * k), PURPLE, box=box)
    c.shape(rrect(ox + 7.5 * k, 12 * k, ox + 15 * k, 17 * k, 0), (226, 236, 250), box=box)
    return c


# ------------------------------------------------------------------------------- benchmark picture

class ValueNoise:
    def __init__(self, seed, size=64):
        rnd = random.Random(seed)
        self.size = size
        self.grid = [rnd.random() for _ in range(size * size)]

    def at(self, x, y):
        n = self.size
        xi, yi = int(math.floor(x)), int(math.floor(y))
        fx, fy = x - xi, y - yi
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        g = self.grid
        a = g[(yi % n) * n + xi % n]
        b = g[(yi % n) * n + (xi + 1) % n]
        c = g[((yi + 1) % n) * n + xi % n]
        d = g[((yi + 1) % n) * n + (xi + 1) % n]
        return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy

    def fbm(self, x, y, octaves=4):
        v, amp, total = 0.0, 1.0, 0.0
        for o in range(octaves):
            v += amp * self.at(x * (2 ** o) + 17 * o, y * (2 ** o) + 31 * o)
            total += amp
            amp *= 0.5
        return v / total


def ridge(seed, octaves, base_freq):
    rnd = random.Random(seed)
    waves = [(base_freq * (2 ** o) * (0.8 + 0.4 * rnd.random()), rnd.random() * 6.283, 0.55 ** o)
             for o in range(octaves)]
    total = sum(a for _, _, a in waves)
    return lambda x: sum(a * math.sin(f * x + p) for f, p, a in waves) / total


def benchmark_photo(width=640, height=480):
    """benchmark.jpg: a lake landscape at evening light, with the texture and grain of a camera
    picture, so that decoding it costs what decoding a real photograph costs."""
    clouds = ValueNoise(11)
    grass = ValueNoise(23)
    far = ridge(5, 6, 0.012)
    near = ridge(9, 6, 0.02)
    rnd = random.Random(42)
    horizon = int(height * 0.62)
    sun_x, sun_y = width * 0.72, height * 0.34

    def sky(x, y):
        t = y / horizon
        col = mix((44, 92, 168), (236, 178, 132), t ** 1.4)
        d = math.hypot(x - sun_x, y - sun_y)
        glow = math.exp(-d / 90.0)
        col = mix(col, (255, 236, 190), clamp(glow * 0.9))
        if d < 22:
            col = mix(col, (255, 250, 232), clamp((22 - d) / 3.0))
        n = clouds.fbm(x / 110.0, y / 38.0)
        cover = clamp((n - 0.52) * 3.2) * clamp(1.2 - t)
        cloud = mix((250, 232, 222), (168, 140, 150), clamp((y - 40) / 260.0))
        return mix(col, cloud, cover * 0.85)

    def scene(x, y):
        """Sky, far mountains and near hills at (x, y); the outlines are blended over one pixel,
        as a camera lens would soften them."""
        col = sky(x, y)
        far_top = horizon - 70 - 55 * far(x)
        if y + 1 > far_top:
            haze = clamp((y - far_top) / 90.0)
            g = grass.fbm(x / 30.0 + 50, y / 20.0)
            rock = mix(mix((98, 108, 140), (72, 84, 110), haze), (120, 126, 150), g * 0.3)
            col = mix(col, rock, clamp(y + 1 - far_top))
        near_top = horizon - 18 - 34 * near(x)
        if y + 1 > near_top:
            g = grass.fbm(x / 14.0, y / 9.0)
            shade = clamp((y - near_top) / 60.0)
            hill = mix((70, 92, 52), (34, 52, 30), shade * 0.7 + g * 0.3)
            col = mix(col, hill, clamp(y + 1 - near_top))
        return col

    c = Canvas(width, height)
    px = c.px
    for y in range(height):
        for x in range(width):
            if y < horizon:
                col = scene(x, y)
            else:
                # The lake mirrors the scene above the horizon, broken up by ripples, with the
                # sun glittering in a band that widens towards the viewer.
                depth = y - horizon
                wave = clouds.fbm(x / 40.0 + 7, y / 3.0 + 3)
                ripple = (wave - 0.5) * (4.0 + depth / 12.0)
                my = horizon - 1 - depth * 0.9 + ripple * 0.4
                col = scene(x + ripple, max(0.0, my))
                col = mix(col, (36, 58, 88), clamp(0.35 + depth / 360.0))
                band = 14 + depth * 0.25
                if abs(x - sun_x + ripple) < band:
                    glint = clouds.fbm(x / 5.0, y / 1.3 + 40)
                    fade = 1.0 - abs(x - sun_x + ripple) / band
                    col = mix(col, (255, 232, 184), clamp((glint - 0.45) * 4.0) * fade * 0.8)
            grain = (rnd.random() - 0.5) * 10.0
            px[y * width + x] = [clamp(v + grain, 0, 255) for v in col]
    return c


# ------------------------------------------------------------------------------------------ output

def build():
    """Every output file: (name, maker, format)."""
    return [
        ("item.jpg", item, "jpg"),
        ("scrollbar.png", scrollbar, "png"),
        ("scrollup.jpg", lambda: scroll_arrow(True, False), "jpg"),
        ("scrollup_push.jpg", lambda: scroll_arrow(True, True), "jpg"),
        ("scrolldown.jpg", lambda: scroll_arrow(False, False), "jpg"),
        ("scrolldown_push.jpg", lambda: scroll_arrow(False, True), "jpg"),
        ("button.png", lambda: button(False), "png"),
        ("button_push.png", lambda: button(True), "png"),
        ("cpuusage.png", cpu_usage, "png"),
        ("ind_on.png", lambda: run_indicator(True), "png"),
        ("ind_off.png", lambda: run_indicator(False), "png"),
        ("sliderbar.jpg", slider_bar, "jpg"),
        ("slider.jpg", slider_knob, "jpg"),
        ("ind_db_on.jpg", lambda: db_indicator(True), "jpg"),
        ("ind_db_off.jpg", lambda: db_indicator(False), "jpg"),
        ("buttonsmall.png", lambda: button_small(False), "png"),
        ("buttonsmall_push.png", lambda: button_small(True), "png"),
        ("item_on.jpg", lambda: toggle(True), "jpg"),
        ("item_off.jpg", lambda: toggle(False), "jpg"),
        ("logo.png", logo, "png"),
        ("tvf_f1.jpg", lambda: picker_strip(22), "jpg-green"),
        ("tvf_f2.jpg", lambda: picker_strip(44), "jpg-green"),
        ("closebutton.gif", close_button_strip, "gif-key"),
        ("closebuttonic.gif", menu_icons, "gif"),
        ("item-dual.png", item_dual, "png"),
        ("benchmark.jpg", benchmark_photo, "jpg-photo"),
    ]


def encode(canvas, fmt):
    w, h, px = canvas.w, canvas.h, canvas.pixels()
    if fmt == "png":
        return imgcodec.encode_png(w, h, px)
    if fmt == "jpg":
        return imgcodec.encode_jpeg(w, h, px, quality=100)
    if fmt == "jpg-green":
        return imgcodec.encode_jpeg(w, h, px, quality=100, green_key=True)
    if fmt == "jpg-photo":
        return imgcodec.encode_jpeg(w, h, px, quality=85)
    if fmt == "gif-key":
        return imgcodec.encode_gif(w, h, px, keep=[KEY])
    if fmt == "gif":
        return imgcodec.encode_gif(w, h, px, keep=[WHITE])
    raise ValueError(fmt)


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    out = argv[1] if len(argv) > 1 else os.path.join(here, "..", "Images")
    only = set(argv[2:])
    os.makedirs(out, exist_ok=True)
    for name, maker, fmt in build():
        if only and name not in only:
            continue
        canvas = maker()
        data = encode(canvas, fmt)
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
        print("%-22s %4dx%-4d %7d bytes" % (name, canvas.w, canvas.h, len(data)))


if __name__ == "__main__":
    main(sys.argv)
