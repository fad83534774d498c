"""A small raster canvas for the skin: shapes are signed distance functions (negative inside, in
pixels), filled either with a one-pixel anti-aliased edge or with a hard edge. Hard edges are for
silhouettes that meet the transparent key colour: a pixel blended with the key would be neither key
nor shape and shows as a coloured fringe once the key is taken out."""
import math


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def vgrad(top, bottom, y0, y1, step=1):
    """Vertical gradient between rows y0 and y1. With step 2 the colour changes only every second
    row, so a halving copy that merges row pairs meets two equal rows."""
    def paint(x, y):
        yy = (int(y) // step) * step + (step - 1) / 2.0
        return mix(top, bottom, clamp((yy - y0) / max(1e-6, (y1 - y0))))
    return paint


def hgrad(left, right, x0, x1):
    def paint(x, y):
        return mix(left, right, clamp((x - x0) / max(1e-6, (x1 - x0))))
    return paint


class Canvas:
    def __init__(self, width, height, colour=(0, 0, 0)):
        self.w, self.h = width, height
        self.px = [list(map(float, colour)) for _ in range(width * height)]

    def get(self, x, y):
        return tuple(self.px[y * self.w + x])

    def set(self, x, y, colour):
        self.px[y * self.w + x] = list(map(float, colour))

    def fill(self, paint, box=None):
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                c = paint(x + 0.5, y + 0.5) if callable(paint) else paint
                self.px[y * self.w + x] = list(map(float, c))

    def shape(self, sdf, paint, hard=False, box=None, alpha=1.0):
        x0, y0, x1, y1 = box or (0, 0, self.w, self.h)
        for y in range(max(0, int(y0)), min(self.h, int(math.ceil(y1)))):
            for x in range(max(0, int(x0)), min(self.w, int(math.ceil(x1)))):
                d = sdf(x + 0.5, y + 0.5)
                a = (1.0 if d <= 0 else 0.0) if hard else clamp(0.5 - d)
                if a <= 0:
                    continue
                a *= alpha
                c = paint(x + 0.5, y + 0.5) if callable(paint) else paint
                p = self.px[y * self.w + x]
                for i in range(3):
                    p[i] += (c[i] - p[i]) * a

    def blit(self, other, dx, dy):
        for y in range(other.h):
            for x in range(other.w):
                if 0 <= x + dx < self.w and 0 <= y + dy < self.h:
                    self.px[(y + dy) * self.w + x + dx] = list(other.px[y * other.w + x])

    def crop(self, x0, y0, x1, y1):
        out = Canvas(x1 - x0, y1 - y0)
        for y in range(y0, y1):
            for x in range(x0, x1):
                out.px[(y - y0) * out.w + x - x0] = list(self.px[y * self.w + x])
        return out

    def pixels(self):
        return [tuple(int(clamp(round(v), 0, 255)) for v in p) for p in self.px]


# ---------------------------------------------------------------------------------- distance shapes

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def rrect(x0, y0, x1, y1, r=0.0):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hx, hy = (x1 - x0) / 2.0 - r, (y1 - y0) / 2.0 - r

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r
    return d


def segment(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    ll = dx * dx + dy * dy or 1e-9

    def d(x, y):
        t = clamp(((x - ax) * dx + (y - ay) * dy) / ll)
        return math.hypot(x - ax - t * dx, y - ay - t * dy) - width / 2.0
    return d


def polyline(points, width):
    parts = [segment(*points[i], *points[i + 1], width) for i in range(len(points) - 1)]
    return union(*parts)


def arc(cx, cy, r, width, a0, a1):
    """Stroke along the circle from angle a0 to a1, degrees, counter-clockwise, 0 pointing right and
    90 up (screen y grows downwards). Round caps."""
    span = (a1 - a0) % 360 or 360
    ends = [(cx + r * math.cos(math.radians(a)), cy - r * math.sin(math.radians(a))) for a in (a0, a1)]

    def d(x, y):
        ang = math.degrees(math.atan2(cy - y, x - cx))
        if span >= 360 or (ang - a0) % 360 <= span:
            return abs(math.hypot(x - cx, y - cy) - r) - width / 2.0
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - width / 2.0
    return d


def polygon(points):
    """Any simple polygon: exact distance to the outline, signed by an even-odd inside test."""
    n = len(points)

    def d(x, y):
        best = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            dx, dy = bx - ax, by - ay
            ll = dx * dx + dy * dy or 1e-9
            t = clamp(((x - ax) * dx + (y - ay) * dy) / ll)
            best = min(best, math.hypot(x - ax - t * dx, y - ay - t * dy))
            if (ay > y) != (by > y) and x < ax + (y - ay) * dx / (by - ay):
                inside = not inside
        return -best if inside else best
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def intersect(*shapes):
    return lambda x, y: max(s(x, y) for s in shapes)


def subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def grow(shape, by):
    return lambda x, y: shape(x, y) - by


def shift(shape, dx, dy):
    return lambda x, y: shape(x - dx, y - dy)


def scale(shape, k, ox=0.0, oy=0.0):
    """The shape enlarged k times about (ox, oy)."""
    return lambda x, y: shape(ox + (x - ox) / k, oy + (y - oy) / k) * k
