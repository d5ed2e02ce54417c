#!/usr/bin/env python3
"""Draws the pictures of the demo catalogue.

Animated GIFs and PNGs are written with the standard library alone; JPEGs are
converted from a drawn bitmap by ImageMagick's `convert`. The drawing is seeded,
so running the script again gives the same pictures (JPEG bytes may differ
between ImageMagick versions). Every picture is larger than 5024 bytes: the
program ignores smaller downloads.

    make-demo-pictures.py [CATALOGUE_DIR]     (default: demo-catalogue beside this script)
"""

import math
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

MIN_BYTES = 5025


# --- bitmaps -------------------------------------------------------------------------
# A bitmap is (width, height, rows) with rows a list of lists of (r, g, b).

def blank(w, h, colour):
    return [[colour for _ in range(w)] for _ in range(h)]


def mix(a, b, t):
    return tuple(int(a[i] + (b[i] - a[i]) * t) for i in range(3))


def disc(img, cx, cy, r, colour):
    h, w = len(img), len(img[0])
    for y in range(max(0, int(cy - r)), min(h, int(cy + r) + 1)):
        for x in range(max(0, int(cx - r)), min(w, int(cx + r) + 1)):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                img[y][x] = colour


def rect(img, x0, y0, x1, y1, colour):
    h, w = len(img), len(img[0])
    for y in range(max(0, y0), min(h, y1)):
        for x in range(max(0, x0), min(w, x1)):
            img[y][x] = colour


# A 5x7 font for the quiz sums.
FONT = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "+": ["00000", "00100", "00100", "11111", "00100", "00100", "00000"],
    "-": ["00000", "00000", "00000", "11111", "00000", "00000", "00000"],
    "x": ["00000", "10001", "01010", "00100", "01010", "10001", "00000"],
    "=": ["00000", "00000", "11111", "00000", "11111", "00000", "00000"],
    "?": ["01110", "10001", "00001", "00010", "00100", "00000", "00100"],
    " ": ["00000"] * 7,
}


def text(img, x, y, s, scale, colour):
    for ch in s:
        glyph = FONT[ch]
        for gy, row in enumerate(glyph):
            for gx, bit in enumerate(row):
                if bit == "1":
                    rect(img, x + gx * scale, y + gy * scale, x + (gx + 1) * scale, y + (gy + 1) * scale, colour)
        x += 6 * scale


# --- GIF ------------------------------------------------------------------------------

class BitWriter:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.bits = 0

    def write(self, code, size):
        self.acc |= code << self.bits
        self.bits += size
        while self.bits >= 8:
            self.out.append(self.acc & 0xFF)
            self.acc >>= 8
            self.bits -= 8

    def finish(self):
        if self.bits:
            self.out.append(self.acc & 0xFF)
        return bytes(self.out)


def lzw(indices, min_size):
    clear, eoi = 1 << min_size, (1 << min_size) + 1
    w = BitWriter()
    size, next_code, table = min_size + 1, eoi + 1, {}
    w.write(clear, size)
    prefix = indices[0]
    for k in indices[1:]:
        key = (prefix, k)
        if key in table:
            prefix = table[key]
            continue
        w.write(prefix, size)
        table[key] = next_code
        next_code += 1
        if next_code > (1 << size) and size < 12:
            size += 1
        if next_code >= 4094:  # table full: start afresh
            w.write(clear, size)
            size, next_code, table = min_size + 1, eoi + 1, {}
        prefix = k
    w.write(prefix, size)
    # The reader adds an entry for that last code too, and may widen before the end code.
    next_code += 1
    if next_code > (1 << size) and size < 12:
        size += 1
    w.write(eoi, size)
    return w.finish()


def gif(frames, palette, delay_cs):
    """frames: lists of rows of palette indices; palette: up to 256 colours."""
    depth = max(1, math.ceil(math.log2(max(2, len(palette)))))
    colours = 1 << depth
    h, w = len(frames[0]), len(frames[0][0])
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", w, h, 0x80 | ((depth - 1) << 4) | (depth - 1), 0, 0)
    for i in range(colours):
        out += bytes(palette[i] if i < len(palette) else (0, 0, 0))
    out += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop forever
    for frame in frames:
        out += b"\x21\xF9\x04\x04" + struct.pack("<H", delay_cs) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", 0, 0, w, h, 0)
        min_size = max(2, depth)
        data = lzw([p for row in frame for p in row], min_size)
        out.append(min_size)
        for i in range(0, len(data), 255):
            chunk = data[i:i + 255]
            out.append(len(chunk))
            out += chunk
        out.append(0)
    out.append(0x3B)
    return bytes(out)


def quantise(img, palette, rng, noise):
    """Nearest palette colour after a little noise, so that frames look like film grain."""
    cache = {}
    rows = []
    for row in img:
        out = []
        for c in row:
            if noise:
                c = tuple(max(0, min(255, v + rng.randint(-noise, noise))) for v in c)
                c = (c[0] & 0xF8, c[1] & 0xF8, c[2] & 0xF8)
            idx = cache.get(c)
            if idx is None:
                idx = min(range(len(palette)), key=lambda i: sum((palette[i][k] - c[k]) ** 2 for k in range(3)))
                cache[c] = idx
            out.append(idx)
        rows.append(out)
    return rows


# --- PNG and JPEG ---------------------------------------------------------------------

def png(img):
    h, w = len(img), len(img[0])
    raw = b"".join(b"\x00" + bytes(v for c in row for v in c) for row in img)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def jpeg(img, quality=88):
    convert = shutil.which("convert")
    if not convert:
        sys.exit("make-demo-pictures: ImageMagick's convert is needed for the JPEG pictures")
    h, w = len(img), len(img[0])
    ppm = b"P6 %d %d 255\n" % (w, h) + b"".join(bytes(v for c in row for v in c) for row in img)
    with tempfile.TemporaryDirectory() as tmp:
        src, dst = os.path.join(tmp, "in.ppm"), os.path.join(tmp, "out.jpg")
        with open(src, "wb") as f:
            f.write(ppm)
        subprocess.run([convert, src, "-strip", "-quality", str(quality), dst], check=True)
        with open(dst, "rb") as f:
            return f.read()


# --- the pictures ---------------------------------------------------------------------

W, H = 160, 120


def bouncing_ball(rng):
    palette = [(250, 244, 220), (240, 230, 200), (232, 72, 60), (180, 40, 40), (90, 90, 110), (255, 255, 255),
               (60, 150, 220), (200, 200, 190)]
    frames = []
    for f in range(10):
        img = blank(W, H, palette[0])
        rect(img, 0, 100, W, H, palette[4])
        t = f / 10
        y = 90 - abs(math.sin(t * math.pi)) * 70
        squash = 1.0 if y < 85 else 0.8
        disc(img, 30 + f * 10, y + 4, 12, palette[7])
        disc(img, 30 + f * 10, y, 12 * squash, palette[2])
        disc(img, 26 + f * 10, y - 4, 3, palette[5])
        frames.append(quantise(img, palette, rng, 12))
    return gif(frames, palette, 8)


def spinning_sun(rng):
    palette = [(120, 190, 250), (110, 180, 240), (255, 210, 40), (250, 160, 20), (255, 240, 150), (60, 60, 60),
               (255, 255, 255), (240, 120, 120)]
    frames = []
    for f in range(12):
        img = blank(W, H, palette[0])
        a0 = f * math.pi / 24
        for k in range(12):
            a = a0 + k * math.pi / 6
            for r in range(30, 52, 2):
                disc(img, 80 + math.cos(a) * r, 60 + math.sin(a) * r, 3, palette[3])
        disc(img, 80, 60, 28, palette[2])
        disc(img, 70, 54, 4, palette[5])
        disc(img, 90, 54, 4, palette[5])
        disc(img, 72, 70, 4, palette[7])
        disc(img, 88, 70, 4, palette[7])
        frames.append(quantise(img, palette, rng, 10))
    return gif(frames, palette, 10)


def blinking_face(rng):
    palette = [(255, 236, 200), (250, 226, 190), (255, 200, 60), (60, 40, 30), (230, 90, 90), (255, 255, 255),
               (200, 150, 50), (250, 180, 180)]
    frames = []
    for f in range(8):
        img = blank(W, H, palette[0])
        disc(img, 80, 60, 50, palette[6])
        disc(img, 80, 60, 47, palette[2])
        if f in (3, 4):
            rect(img, 56, 44, 72, 48, palette[3])
            rect(img, 88, 44, 104, 48, palette[3])
        else:
            disc(img, 64, 46, 7, palette[3])
            disc(img, 96, 46, 7, palette[3])
            disc(img, 62, 44, 2, palette[5])
            disc(img, 94, 44, 2, palette[5])
        disc(img, 54, 66, 7, palette[7])
        disc(img, 106, 66, 7, palette[7])
        for x in range(60, 101):
            y = 74 + int(12 * math.sin((x - 60) / 40 * math.pi))
            rect(img, x, y, x + 1, y + 4, palette[4])
        frames.append(quantise(img, palette, rng, 10))
    return gif(frames, palette, 15)


def snowfall(rng):
    palette = [(30, 40, 80), (40, 50, 95), (255, 255, 255), (220, 230, 245), (240, 240, 250), (200, 60, 50),
               (40, 40, 40), (250, 150, 40)]
    flakes = [(rng.randrange(W), rng.randrange(H), rng.choice([1, 2, 2, 3])) for _ in range(60)]
    frames = []
    for f in range(12):
        img = blank(W, H, palette[0])
        rect(img, 0, 104, W, H, palette[4])
        disc(img, 120, 92, 14, palette[3])
        disc(img, 120, 70, 10, palette[3])
        disc(img, 116, 68, 2, palette[6])
        disc(img, 124, 68, 2, palette[6])
        rect(img, 119, 72, 126, 74, palette[7])
        rect(img, 110, 58, 131, 61, palette[5])
        for x, y, s in flakes:
            disc(img, (x + f * s) % W, (y + f * 3 * s) % H, s, palette[2])
        frames.append(quantise(img, palette, rng, 8))
    return gif(frames, palette, 12)


def rainbow_waves(rng):
    bands = [(230, 60, 60), (245, 150, 40), (245, 220, 60), (80, 190, 90), (60, 140, 230), (120, 80, 200)]
    palette = [(250, 250, 250)] + bands + [(235, 235, 240)]
    frames = []
    for f in range(10):
        img = blank(W, H, palette[0])
        for x in range(W):
            base = 30 + 10 * math.sin((x + f * 16) / 160 * 2 * math.pi)
            for i in range(len(bands)):
                rect(img, x, int(base + i * 10), x + 1, int(base + i * 10 + 10), palette[1 + i])
        frames.append(quantise(img, palette, rng, 10))
    return gif(frames, palette, 8)


def twinkling_stars(rng):
    palette = [(15, 20, 50), (25, 30, 65), (255, 250, 200), (255, 220, 90), (180, 180, 255), (250, 250, 250),
               (90, 90, 140), (255, 180, 60)]
    stars = [(rng.randrange(8, W - 8), rng.randrange(8, H - 8), rng.random() * 6.28) for _ in range(18)]
    frames = []
    for f in range(10):
        img = blank(W, H, palette[0])
        disc(img, 130, 24, 14, palette[3])
        disc(img, 136, 20, 13, palette[0])
        for x, y, phase in stars:
            r = 1.5 + 1.5 * (1 + math.sin(phase + f * 0.63))
            disc(img, x, y, r, palette[2])
            rect(img, x - int(r * 2), y, x + int(r * 2) + 1, y + 1, palette[5])
            rect(img, x, y - int(r * 2), x + 1, y + int(r * 2) + 1, palette[5])
        frames.append(quantise(img, palette, rng, 8))
    return gif(frames, palette, 10)


def sunset(rng, w=320, h=200):
    img = blank(w, h, (0, 0, 0))
    top, mid, low = (70, 60, 140), (250, 120, 80), (255, 210, 120)
    for y in range(h):
        t = y / h
        c = mix(top, mid, t / 0.6) if t < 0.6 else mix(mid, low, (t - 0.6) / 0.4)
        for x in range(w):
            img[y][x] = tuple(max(0, min(255, v + rng.randint(-6, 6))) for v in c)
    disc(img, 220, 150, 36, (255, 235, 170))
    rect(img, 0, 165, w, h, (40, 40, 70))
    for x in range(0, w, 24):
        rect(img, x, 150 - (x * 7 % 30), x + 18, 166, (30, 30, 55))
    return img


def chequer(rng, w=320, h=200):
    img = blank(w, h, (0, 0, 0))
    for y in range(h):
        for x in range(w):
            light = ((x // 20) + (y // 20)) % 2 == 0
            base = (240, 230, 210) if light else (90, 140, 120)
            shade = 0.8 + 0.2 * math.sin(x / 37 + y / 23)
            img[y][x] = tuple(max(0, min(255, int(v * shade) + rng.randint(-5, 5))) for v in base)
    return img


def pixel_art(rng, pattern, colours, scale=10):
    h, w = len(pattern) * scale, len(pattern[0]) * scale
    img = blank(w, h, colours["."])
    for gy, row in enumerate(pattern):
        for gx, ch in enumerate(row):
            c = colours[ch]
            for y in range(gy * scale, (gy + 1) * scale):
                for x in range(gx * scale, (gx + 1) * scale):
                    img[y][x] = tuple(max(0, min(255, v + rng.randint(-14, 14))) for v in c)
    return img


CAT = [
    "................",
    "..#..........#..",
    "..##........##..",
    "..#o#......#o#..",
    "..#oo######oo#..",
    "..#oooooooooo#..",
    ".#oooooooooooo#.",
    ".#ooeooooooeoo#.",
    ".#ooeooooooeoo#.",
    ".#oooooppooooo#.",
    ".#ooooommooooo#.",
    "..#oooooooooo#..",
    "...##########...",
    "................",
]

HOUSE = [
    "................",
    ".......rr.......",
    "......rrrr......",
    ".....rrrrrr.....",
    "....rrrrrrrr....",
    "...rrrrrrrrrr...",
    "..rrrrrrrrrrrr..",
    "...wwwwwwwwww...",
    "...wbbwwwwbbw...",
    "...wbbwwwwbbw...",
    "...wwwwddwwww...",
    "...wwwwddwwww...",
    "gggggggddggggggg",
    "gggggggggggggggg",
]


def landscape(rng, hue, w=320, h=200):
    img = blank(w, h, (0, 0, 0))
    sky = mix((150, 200, 250), hue, 0.3)
    for y in range(h):
        for x in range(w):
            hill = 120 + 25 * math.sin(x / 50 + hue[0] / 40) + 10 * math.sin(x / 17)
            if y > hill:
                c = mix((70, 150, 70), hue, 0.2)
            else:
                c = mix(sky, (255, 255, 255), y / h * 0.5)
            img[y][x] = tuple(max(0, min(255, v + rng.randint(-8, 8))) for v in c)
    disc(img, 60 + hue[1] % 180, 50, 18, (255, 240, 180))
    return img


def quiz(rng, sum_text, w=320, h=180):
    bg = rng.choice([(255, 245, 220), (230, 245, 255), (240, 255, 235), (255, 235, 240)])
    img = blank(w, h, bg)
    for y in range(h):
        for x in range(w):
            img[y][x] = tuple(max(0, min(255, v + rng.randint(-10, 10))) for v in bg)
    rect(img, 6, 6, w - 6, 12, (120, 120, 160))
    rect(img, 6, h - 12, w - 6, h - 6, (120, 120, 160))
    scale = min(7, (w - 24) // (len(sum_text) * 6))
    width = len(sum_text) * 6 * scale
    text(img, (w - width) // 2, (h - 7 * scale) // 2, sum_text, scale, (60, 60, 120))
    return img


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "demo-catalogue")
    rng = random.Random(20240601)
    pictures = {
        "pictures/弹个不停的小皮球.gif": lambda: bouncing_ball(rng),
        "pictures/转晕了的小太阳.gif": lambda: spinning_sun(rng),
        "pictures/眨眼睛的笑脸.gif": lambda: blinking_face(rng),
        "pictures/下雪啦，快去堆雪人.gif": lambda: snowfall(rng),
        "pictures/彩虹波浪停不下来.gif": lambda: rainbow_waves(rng),
        "pictures/一闪一闪亮晶晶.gif": lambda: twinkling_stars(rng),
        "pictures/傍晚的天空像橘子汽水.jpg": lambda: jpeg(sunset(rng)),
        "pictures/棋盘格也能很好看.jpg": lambda: jpeg(chequer(rng)),
        "pictures/像素小猫在发呆.png": lambda: png(pixel_art(rng, CAT, {
            ".": (250, 240, 225), "#": (60, 50, 50), "o": (240, 170, 80), "e": (30, 30, 30),
            "p": (240, 120, 140), "m": (200, 90, 90)})),
        "pictures/像素小房子有扇窗.png": lambda: png(pixel_art(rng, HOUSE, {
            ".": (200, 230, 255), "r": (200, 70, 60), "w": (245, 235, 215), "b": (90, 150, 220),
            "d": (130, 80, 50), "g": (90, 170, 80)})),
    }
    for i, hue in enumerate([(250, 180, 120), (120, 200, 250), (200, 120, 220), (120, 220, 140)], start=1):
        pictures["network/风景%d.jpg" % i] = (lambda h=hue: jpeg(landscape(rng, h)))
    for i, s in enumerate(["3+5=?", "12-7=?", "6x7=?", "9+8-4=?", "2x2x2=?", "15-6+1=?"], start=1):
        pictures["quiz/题%d.jpg" % i] = (lambda s=s: jpeg(quiz(rng, s)))

    for name, draw in pictures.items():
        data = draw()
        if len(data) < MIN_BYTES:
            sys.exit("make-demo-pictures: %s came out at %d bytes, below %d" % (name, len(data), MIN_BYTES))
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        print("%7d  %s" % (len(data), name))


if __name__ == "__main__":
    main()
