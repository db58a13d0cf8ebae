#!/usr/bin/env python3
"""Contact sheets of the image tables, read back from the committed C++.

    python3 tools/art/contact_sheets.py [--png DIR]

Writes docs/images/{sprites,font,planet,title}.pbm (binary PBM, P4). Lit
pixels are white: a lit pixel is PBM bit 0. With --png, also writes PNG
copies scaled 4 across and 10 down (about the shape of the real screen's
pixels) into DIR, using ImageMagick's convert.
"""
import os
import re
import subprocess
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def read_tables(rel):
    """{name: [numbers]} of every `NAME = { ... };` in a C++ file."""
    text = open(os.path.join(ROOT, rel)).read()
    text = re.sub(r"//[^\n]*", "", text)
    tables = {}
    for m in re.finditer(r"(\w+)\s*=\s*\{(.*?)\};", text, re.S):
        tables[m.group(1)] = m.group(2)
    return tables


def numbers(body):
    return [int(t, 0) for t in re.findall(r"0[xX][0-9A-Fa-f]+|\d+", body)]


class Canvas:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[0] * width for _ in range(height)]

    def blit(self, x, y, rows, width=16, xor=False):
        """Rows of `width` bits (lists of words, left word first) at (x, y)."""
        for j, words in enumerate(rows):
            bits = 0
            for wd in words:
                bits = (bits << 16) | wd
            total = 16 * len(words)
            for i in range(width):
                if bits >> (total - 1 - i) & 1:
                    if 0 <= x + i < self.w and 0 <= y + j < self.h:
                        if xor:
                            self.px[y + j][x + i] ^= 1
                        else:
                            self.px[y + j][x + i] = 1

    def corners(self, x, y, w, h):
        """Marks two pixels off each corner of the w x h box at (x, y)."""
        for xx in (x - 2, x + w + 1):
            for yy in (y - 2, y + h + 1):
                if 0 <= xx < self.w and 0 <= yy < self.h:
                    self.px[yy][xx] = 1

    def pbm(self):
        out = bytearray(b"P4\n%d %d\n" % (self.w, self.h))
        for row in self.px:
            for i in range(0, self.w, 8):
                byte = 0
                for k in range(8):
                    lit = row[i + k] if i + k < self.w else 0
                    byte = (byte << 1) | (0 if lit else 1)
                out.append(byte)
        return bytes(out)


def images(words, rows, per_row_words=1):
    step = rows * per_row_words
    return [[words[i + r * per_row_words:i + (r + 1) * per_row_words] for r in range(rows)]
            for i in range(0, len(words), step)]


def sprites_sheet(t):
    ships_l = images(numbers(t["LeftShipSprites"]), 16)
    ships_r = images(numbers(t["RightShipSprites"]), 16)
    torp_l = images(numbers(t["LeftTorpedoSprites"]), 8)
    torp_r = images(numbers(t["RightTorpedoSprites"]), 8)
    blast = images(numbers(t["BlastFrames"]), 8)
    pitch = 22
    c = Canvas(4 + 16 * pitch, 4 + 2 * pitch + 2 * 16 + 4)
    for row, imgs in enumerate((ships_l, ships_r)):
        for i, img in enumerate(imgs):
            c.blit(4 + i * pitch, 4 + row * pitch, img)
    y = 4 + 2 * pitch
    for row, (imgs, width) in enumerate(((torp_l + torp_r, 16), (blast, 16))):
        for i, img in enumerate(imgs):
            x = 4 + i * pitch
            c.blit(x, y + row * 16, img, width=width)
            c.corners(x, y + row * 16, 8, 8)  # the 8 x 8 cell they must stay in
    return c


def font_sheet(t):
    glyphs = images(numbers(t["Font"]), 8)
    c = Canvas(4 + 16 * 20, 4 + 8 * 12)
    for code, g in enumerate(glyphs):
        x, y = 4 + (code % 16) * 20, 4 + (code // 16) * 12
        c.blit(x, y, g)
    return c


def planet_sheet(t):
    frames = images(numbers(t["PlanetFrames"]), 32, 2)
    c = Canvas(4 + 8 * 38, 4 + 2 * 38)
    for f, img in enumerate(frames):
        x, y = 4 + (f % 8) * 38, 4 + (f // 8) * 38
        c.blit(x, y, img, width=32)
        c.corners(x, y, 32, 32)
    return c


def title_sheet(font_tables, title_tables):
    glyphs = images(numbers(font_tables["Font"]), 8)
    body = title_tables["TitleLayout"]
    groups = re.findall(r"\{([^{}]*)\}", body)
    codes, xs, ys = (numbers(g) for g in groups)
    c = Canvas(640, 200)
    for code, x, y in zip(codes, xs, ys):
        c.blit(x - 4, y - 4, glyphs[code], xor=True)  # drawn the way the game does
    return c


def main():
    png_dir = None
    if "--png" in sys.argv:
        png_dir = sys.argv[sys.argv.index("--png") + 1]
    img = read_tables("src/gfx/images.cpp")
    font = read_tables("src/gfx/font.cpp")
    title = read_tables("src/attract/title_layout.cpp")
    sheets = {
        "sprites": sprites_sheet(img),
        "font": font_sheet(font),
        "planet": planet_sheet(img),
        "title": title_sheet(font, title),
    }
    out_dir = os.path.join(ROOT, "docs", "images")
    os.makedirs(out_dir, exist_ok=True)
    for name, canvas in sheets.items():
        path = os.path.join(out_dir, name + ".pbm")
        with open(path, "wb") as f:
            f.write(canvas.pbm())
        if png_dir:
            os.makedirs(png_dir, exist_ok=True)
            subprocess.run(["convert", path, "-scale", "400%x1000%",
                            os.path.join(png_dir, name + ".png")], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
