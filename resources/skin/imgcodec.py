"""Writers for the three file formats the skin ships in: PNG (truecolour), GIF (palette) and baseline
JPEG. They are our own so that the output is byte-for-byte the same on every machine and so that the
JPEG writer can put chosen YCbCr samples into the file: the picker's icon strips mark transparent
pixels with pure green, which an ordinary RGB-to-YCbCr conversion does not bring back exactly
(the decoder returns blue 1), so those pixels are written as a YCbCr triple that decodes to pure
green with room to spare for rounding.

An image is passed as (width, height, pixels) with pixels a flat list of (r, g, b) tuples of ints,
row by row from the top."""
import math
import struct
import zlib


# --------------------------------------------------------------------------------------------- PNG

def _png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def _paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def encode_png(width, height, pixels):
    """8-bit RGB, no ancillary chunks (no time stamp, no gamma), adaptive row filters."""
    stride = width * 3
    raw = bytearray()
    prior = bytes(stride)
    for y in range(height):
        row = bytes(v for p in pixels[y * width:(y + 1) * width] for v in p)
        candidates = []
        for kind in range(5):
            out = bytearray(stride)
            for i in range(stride):
                a = row[i - 3] if i >= 3 else 0
                b = prior[i]
                c = prior[i - 3] if i >= 3 else 0
                pred = (0, a, b, (a + b) >> 1, _paeth(a, b, c))[kind]
                out[i] = (row[i] - pred) & 0xFF
            cost = sum(v if v < 128 else 256 - v for v in out)
            candidates.append((cost, kind, out))
        cost, kind, out = min(candidates, key=lambda t: (t[0], t[1]))
        raw.append(kind)
        raw += out
        prior = row
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", header)
            + _png_chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + _png_chunk(b"IEND", b""))


# --------------------------------------------------------------------------------------------- GIF

def quantize(pixels, keep=(), limit=256):
    """Reduces the colours to at most `limit` by median cut. Colours listed in `keep` (such as the
    magenta key) are put into the palette unchanged and every pixel of exactly that colour maps to
    them; no other pixel maps to a kept colour. Returns (palette, indices)."""
    keep = list(dict.fromkeys(keep))
    counts = {}
    for p in pixels:
        counts[p] = counts.get(p, 0) + 1
    rest = sorted(c for c in counts if c not in keep)
    room = limit - len(keep)
    if len(rest) <= room:
        free = rest
    else:
        boxes = [rest]
        while len(boxes) < room:
            # Split the box with the widest channel range (weighted by pixel count), at its median.
            best = None
            for bi, box in enumerate(boxes):
                if len(box) < 2:
                    continue
                for ch in range(3):
                    lo = min(c[ch] for c in box)
                    hi = max(c[ch] for c in box)
                    weight = sum(counts[c] for c in box)
                    score = (hi - lo) * weight
                    if best is None or score > best[0]:
                        best = (score, bi, ch)
            if best is None or best[0] == 0:
                break
            _, bi, ch = best
            box = sorted(boxes[bi], key=lambda c: (c[ch], c))
            total = sum(counts[c] for c in box)
            acc, cut = 0, 1
            for i, c in enumerate(box):
                acc += counts[c]
                if acc * 2 >= total:
                    cut = min(max(i + 1, 1), len(box) - 1)
                    break
            boxes[bi:bi + 1] = [box[:cut], box[cut:]]
        free = []
        for box in boxes:
            w = sum(counts[c] for c in box)
            free.append(tuple(int(round(sum(c[ch] * counts[c] for c in box) / w)) for ch in range(3)))
    palette = keep + [c for c in free if c not in keep]
    kept = {c: i for i, c in enumerate(keep)}
    cache = {}
    indices = []
    for p in pixels:
        if p in kept:
            indices.append(kept[p])
            continue
        i = cache.get(p)
        if i is None:
            i = min(range(len(keep), len(palette)),
                    key=lambda j: sum((palette[j][ch] - p[ch]) ** 2 for ch in range(3)))
            cache[p] = i
        indices.append(i)
    return palette, indices


def _lzw(indices, min_size):
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    out = bytearray()
    acc = nbits = 0

    def emit(code, size):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    table = {}
    next_code = eoi + 1
    first = True  # the first code after a clear: the decoder adds no entry for it

    def size_now():
        pending = next_code if first else next_code - 1
        return max(min_size + 1, min(12, pending.bit_length()))

    emit(clear, min_size + 1)
    prefix = indices[0]
    for k in indices[1:]:
        key = (prefix, k)
        code = table.get(key)
        if code is not None:
            prefix = code
            continue
        emit(prefix, size_now())
        first = False
        if next_code < 4096:
            table[key] = next_code
            next_code += 1
        else:
            emit(clear, 12)
            table = {}
            next_code = eoi + 1
            first = True
        prefix = k
    emit(prefix, size_now())
    first = False
    emit(eoi, size_now())
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def encode_gif(width, height, pixels, keep=()):
    """GIF89a with one global palette and no transparency extension: the key colour, if any, is an
    ordinary palette entry that the program's own drawing treats as transparent."""
    palette, indices = quantize(pixels, keep)
    bits = max(1, (len(palette) - 1).bit_length())
    size = 1 << bits
    table = b"".join(bytes(c) for c in palette) + bytes(3 * (size - len(palette)))
    min_size = max(2, bits)
    data = _lzw(indices, min_size)
    blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | (bits - 1), 0, 0) + table
            + b"," + struct.pack("<HHHHB", 0, 0, width, height, 0)
            + bytes([min_size]) + blocks + b"\x00;")


# -------------------------------------------------------------------------------------------- JPEG

_LUMA_Q = [
    16, 11, 10, 16, 24, 40, 51, 61,
    12, 12, 14, 19, 26, 58, 60, 55,
    14, 13, 16, 24, 40, 57, 69, 56,
    14, 17, 22, 29, 51, 87, 80, 62,
    18, 22, 37, 56, 68, 109, 103, 77,
    24, 35, 55, 64, 81, 104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101,
    72, 92, 95, 98, 112, 100, 103, 99]
_CHROMA_Q = [
    17, 18, 24, 47, 99, 99, 99, 99,
    18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99] + [99] * 32

# Zigzag: position k of the stream holds the coefficient at natural index ZIGZAG[k] (row * 8 + col).
ZIGZAG = [r * 8 + c for r, c in sorted(((r, c) for r in range(8) for c in range(8)),
                                       key=lambda rc: (rc[0] + rc[1], rc[0] if (rc[0] + rc[1]) % 2 else -rc[0]))]

_COS = [[math.cos((2 * x + 1) * u * math.pi / 16) for u in range(8)] for x in range(8)]
_SCALE = [[0.25 * (math.sqrt(0.5) if u == 0 else 1.0) * (math.sqrt(0.5) if v == 0 else 1.0)
           for u in range(8)] for v in range(8)]

# A YCbCr triple that every baseline decoder turns into pure green (0, 255, 0), even after rounding
# errors of several units on each channel: red and blue come out well below 0 and green well above
# 255, and are clamped.
GREEN_YCC = (150, 38, 16)


def _scaled_table(base, quality):
    quality = max(1, min(100, quality))
    scale = 5000 // quality if quality < 50 else 200 - 2 * quality
    return [max(1, min(255, (v * scale + 50) // 100)) for v in base]


def _fdct(block):
    """block: 64 level-shifted samples in natural order; returns 64 coefficients in natural order."""
    rows = []
    for y in range(8):
        r = block[y * 8:y * 8 + 8]
        rows.append([sum(r[x] * _COS[x][u] for x in range(8)) for u in range(8)])
    out = [0.0] * 64
    for v in range(8):
        cv = [_COS[y][v] for y in range(8)]
        for u in range(8):
            out[v * 8 + u] = _SCALE[v][u] * sum(rows[y][u] * cv[y] for y in range(8))
    return out


def _category(v):
    n = abs(v).bit_length()
    return n, (v if v >= 0 else v + (1 << n) - 1)


def _optimal_table(freq):
    """Huffman code lengths limited to 16 bits, built as in the JPEG standard's annex K.2.
    Returns (bits[1..16], values)."""
    freq = list(freq) + [1]  # symbol 256 reserves the all-ones code
    codesize = [0] * 257
    others = [-1] * 257
    while True:
        c1 = c2 = -1
        v1 = v2 = None
        for i in range(257):
            f = freq[i]
            if f and (v1 is None or f <= v1):
                v1, c1 = f, i
        for i in range(257):
            f = freq[i]
            if f and i != c1 and (v2 is None or f <= v2):
                v2, c2 = f, i
        if c2 < 0:
            break
        freq[c1] += freq[c2]
        freq[c2] = 0
        codesize[c1] += 1
        while others[c1] >= 0:
            c1 = others[c1]
            codesize[c1] += 1
        others[c1] = c2
        codesize[c2] += 1
        while others[c2] >= 0:
            c2 = others[c2]
            codesize[c2] += 1
    bits = [0] * 33
    for i in range(257):
        if codesize[i]:
            bits[codesize[i]] += 1
    for i in range(32, 16, -1):
        while bits[i] > 0:
            j = i - 2
            while bits[j] == 0:
                j -= 1
            bits[i] -= 2
            bits[i - 1] += 1
            bits[j + 1] += 2
            bits[j] -= 1
    i = 16
    while bits[i] == 0:
        i -= 1
    bits[i] -= 1
    values = [s for length in range(1, 33) for s in range(256) if codesize[s] == length]
    return bits[1:17], values


def _codes(bits, values):
    table = {}
    code = 0
    k = 0
    for length in range(1, 17):
        for _ in range(bits[length - 1]):
            table[values[k]] = (code, length)
            code += 1
            k += 1
        code <<= 1
    return table


def encode_jpeg(width, height, pixels, quality=92, green_key=False):
    """Baseline JPEG, 4:4:4 (no chroma subsampling, so small skin details keep their colour),
    optimal Huffman tables. With green_key every pure green pixel is written as GREEN_YCC."""
    qt = [_scaled_table(_LUMA_Q, quality), _scaled_table(_CHROMA_Q, quality)]
    planes = ([], [], [])
    for p in pixels:
        if green_key and p == (0, 255, 0):
            y, cb, cr = GREEN_YCC
        else:
            r, g, b = p
            y = 0.299 * r + 0.587 * g + 0.114 * b
            cb = 128 - 0.168736 * r - 0.331264 * g + 0.5 * b
            cr = 128 + 0.5 * r - 0.418688 * g - 0.081312 * b
        planes[0].append(y - 128)
        planes[1].append(cb - 128)
        planes[2].append(cr - 128)

    # Every MCU is one block of each component; edges are padded by repeating the last row/column.
    symbols = []  # per block: (component, [(symbol, extra, extra_bits), ...])
    freq = [[0] * 256 for _ in range(4)]  # DC luma, DC chroma, AC luma, AC chroma
    prev_dc = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            for comp in range(3):
                plane = planes[comp]
                block = [plane[min(by + j, height - 1) * width + min(bx + i, width - 1)]
                         for j in range(8) for i in range(8)]
                coef = _fdct(block)
                q = qt[0 if comp == 0 else 1]
                zz = [int(round(coef[ZIGZAG[k]] / q[ZIGZAG[k]])) for k in range(64)]
                cls = 0 if comp == 0 else 1
                out = []
                diff = zz[0] - prev_dc[comp]
                prev_dc[comp] = zz[0]
                n, extra = _category(diff)
                out.append((0, n, extra, n))
                freq[cls][n] += 1
                run = 0
                for k in range(1, 64):
                    v = zz[k]
                    if v == 0:
                        run += 1
                        continue
                    while run > 15:
                        out.append((1, 0xF0, 0, 0))
                        freq[2 + cls][0xF0] += 1
                        run -= 16
                    n, extra = _category(v)
                    sym = (run << 4) | n
                    out.append((1, sym, extra, n))
                    freq[2 + cls][sym] += 1
                    run = 0
                if run:
                    out.append((1, 0x00, 0, 0))
                    freq[2 + cls][0x00] += 1
                symbols.append((cls, out))

    tables = [_optimal_table(f) for f in freq]
    codes = [_codes(*t) for t in tables]

    data = bytearray()
    acc = nbits = 0

    def put(value, length):
        nonlocal acc, nbits
        acc = (acc << length) | (value & ((1 << length) - 1))
        nbits += length
        while nbits >= 8:
            byte = (acc >> (nbits - 8)) & 0xFF
            data.append(byte)
            if byte == 0xFF:
                data.append(0)
            nbits -= 8
        acc &= (1 << nbits) - 1

    for cls, out in symbols:
        for is_ac, sym, extra, n in out:
            code, length = codes[(2 if is_ac else 0) + cls][sym]
            put(code, length)
            if n:
                put(extra, n)
    if nbits:
        put((1 << (8 - nbits)) - 1, 8 - nbits)

    def segment(marker, payload):
        return struct.pack(">BBH", 0xFF, marker, len(payload) + 2) + payload

    out = bytearray(b"\xff\xd8")
    out += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    out += segment(0xDB, b"".join(bytes([i]) + bytes(qt[i][ZIGZAG[k]] for k in range(64)) for i in range(2)))
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3)
                   + bytes([1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1]))
    dht = b""
    for (tc, th), (bits, values) in zip(((0, 0), (0, 1), (1, 0), (1, 1)), tables):
        dht += bytes([(tc << 4) | th]) + bytes(bits) + bytes(values)
    out += segment(0xC4, dht)
    out += segment(0xDA, bytes([3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0]))
    out += data
    out += b"\xff\xd9"
    return bytes(out)
