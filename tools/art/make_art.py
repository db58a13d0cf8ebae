#!/usr/bin/env python3
"""Builds ZORVANEK's image tables from art_source.py and writes them as C++.

    python3 tools/art/make_art.py          # rewrite the three .cpp files
    python3 tools/art/make_art.py --check  # exit 1 if they are out of date

Writes src/gfx/images.cpp (ships, torpedoes, blast, planet), src/gfx/font.cpp
and src/attract/title_layout.cpp. Every image row is one 16-bit word, bit 15
the leftmost pixel; each row carries its picture in a comment.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import art_source as art  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


# ---- Images as lists of text rows, '#' lit -------------------------------

def blank(width, height):
    return ["." * width for _ in range(height)]


def mirror_x(img):
    return [row[::-1] for row in img]


def mirror_y(img):
    return img[::-1]


def rotations(quarter, count):
    """All `count` directions from the first quarter turn (count // 4 + 1 images).

    Image i points at 256 * i / count. Mirroring left-right takes angle a to
    128 - a, mirroring top-bottom takes a to -a; the ships and torpedoes are
    symmetric about their own axis, so this gives the same object turned.
    """
    q = count // 4
    assert len(quarter) == q + 1
    out = list(quarter)
    out += [mirror_x(quarter[2 * q - i]) for i in range(q + 1, 2 * q + 1)]
    out += [mirror_y(out[count - i]) for i in range(2 * q + 1, count)]
    return out


def place(rows, width, height, top=0, left=0):
    """`rows` pasted into a dark width x height image at (left, top)."""
    img = [list(r) for r in blank(width, height)]
    for y, row in enumerate(rows):
        for x, ch in enumerate(row):
            assert ch in "#.", repr(ch)
            img[top + y][left + x] = ch
    return ["".join(r) for r in img]


def check_sizes(rows, width, height, what):
    if len(rows) != height or any(len(r) != width for r in rows):
        raise SystemExit(f"{what}: expected {height} rows of {width} pixels")


def word(row16):
    assert len(row16) == 16
    v = 0
    for ch in row16:
        v = (v << 1) | (ch == "#")
    return v


# ---- Sprites -------------------------------------------------------------

def ship_images(source, name):
    quarter = []
    for i, rows in enumerate(source):
        check_sizes(rows, 16, 8, f"{name} {i}")
        quarter.append(place(rows, 16, 16, top=art.SHIP_TOP_ROW))
    return rotations(quarter, 16)


def small_images(source, name, count):
    out = []
    for i, rows in enumerate(source):
        check_sizes(rows, 8, 8, f"{name} {i}")
        out.append(rows)
    if count is not None:
        out = rotations(out, count)
    return [place(img, 16, 8) for img in out]


# ---- Planet --------------------------------------------------------------

def planet_span(row):
    """Lit columns (first, last) of the planet disc in frame row `row`, or None."""
    rel = row - art.PLANET_TOP_ROW
    if not 0 <= rel < 16:
        return None
    dy = rel + 0.5 - 8.0
    half = 16.0 * math.sqrt(1.0 - (dy / 8.0) ** 2)
    return math.ceil(16.0 - half - 0.5), math.floor(16.0 + half - 0.5)


def on_planet(x, y):
    span = planet_span(y)
    return span is not None and span[0] <= x <= span[1]


def planet_frame(frame):
    img = [[0] * 32 for _ in range(32)]
    for y in range(32):
        span = planet_span(y)
        if span is None:
            continue
        band = art.PLANET_BANDS[y - art.PLANET_TOP_ROW]
        for x in range(span[0], span[1] + 1):
            img[y][x] = 1 if band == "L" else 0
        img[y][span[0]] = img[y][span[1]] = 1  # the rim
    left, top, in_front = art.MOON_PATH[frame]
    moon = {(left + i, top + j) for j, row in enumerate(art.MOON)
            for i, ch in enumerate(row) if ch == "#"}
    if in_front:
        # A dark ring keeps the moon apart from the lit bands behind it.
        for (x, y) in moon:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    if 0 <= x + dx < 32 and 0 <= y + dy < 32:
                        img[y + dy][x + dx] = 0
        for (x, y) in moon:
            img[y][x] = 1
    else:
        # Behind: only what shows past the disc, one dark pixel clear of it.
        for (x, y) in moon:
            near = any(on_planet(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1))
            if not near:
                img[y][x] = 1
    return ["".join("#" if v else "." for v in row) for row in img]


# ---- Font ----------------------------------------------------------------

def glyph_cell(rows, left):
    """Rows of any width pasted at column `left` of a 16 x 8 cell."""
    return place(rows, 16, 8, left=left)


def triangle(fill_lower_right):
    """Lower-right half (0x0F) or its complement, the upper-left half (0x11).

    The edge runs from the bottom-left to the top-right corner; a pixel
    belongs to the lower-right half when its centre lies below the edge.
    """
    rows = []
    for r in range(8):
        first = 15 - 2 * r  # centre x + 0.5 > 16 - 2 * (r + 0.5)
        row = "".join("#" if (c >= first) == fill_lower_right else "." for c in range(16))
        rows.append(row)
    return rows


def font_cells():
    cells = [blank(16, 8) for _ in range(128)]
    for d, rows in art.BOX_DIGITS.items():
        check_sizes(rows, 6, 5, f"box digit {d}")
        box = ["#........#"] * 7 + ["##########"]
        cell = [list(r) for r in glyph_cell(box, 0)]
        for y, row in enumerate(rows):
            for x, ch in enumerate(row):
                if ch == "#":
                    cell[1 + y][2 + x] = "#"
        cells[d] = ["".join(r) for r in cell]
    cells[0x08] = glyph_cell(["." * 10] * 7 + ["#" * 10], 0)
    cells[0x09] = glyph_cell(["#"] * 8, 0)
    cells[0x0B] = glyph_cell(["#"] * 8, 9)
    cells[0x0C] = glyph_cell(["#" * 10] * 7 + ["." * 10], 0)
    cells[0x0E] = ["#" * 16] * 8
    cells[0x0F] = triangle(True)
    cells[0x11] = triangle(False)
    cells[0x10] = mirror_x(cells[0x0F])
    cells[0x12] = mirror_x(cells[0x11])
    cells[0x13] = glyph_cell(["."] * 7 + ["#"], 0)
    for code, rows in art.BOX_PIECES.items():
        check_sizes(rows, 10, 8, f"box piece {code:#x}")
        cells[code] = glyph_cell(rows, 0)
    for ch, rows in art.GLYPHS.items():
        height = 8 if ch in art.DESCENDERS else 7
        check_sizes(rows, 8, height, f"glyph {ch!r}")
        cells[ord(ch)] = glyph_cell(rows, 1)
    missing = [c for c in range(0x21, 0x7F) if chr(c) not in art.GLYPHS]
    if missing:
        raise SystemExit(f"glyphs missing: {missing}")
    check_sizes(art.CIRCLED_C, 16, 8, "circled C")
    cells[0x7F] = list(art.CIRCLED_C)
    return cells


# ---- Title ---------------------------------------------------------------

TITLE_CODES = {"#": 0x0E, "3": 0x0F, "1": 0x10, "7": 0x11, "9": 0x12}


def title_entries():
    """(code, x, y) of every title glyph, column by column from the left."""
    grid = art.TITLE
    entries = []
    for col in range(len(grid[0])):
        for row in range(len(grid)):
            ch = grid[row][col]
            if ch != ".":
                entries.append((TITLE_CODES[ch], art.TITLE_X0 + 16 * col, art.TITLE_Y0 + 8 * row))
    return entries


# ---- C++ output ----------------------------------------------------------

HEADER = ("// Generated by tools/art/make_art.py from tools/art/art_source.py:\n"
          "// edit the drawings there and run the script again.\n")


def table(decl, images, captions, width=16):
    """A std::array definition with one row word per line and its picture."""
    lines = [f"const {decl} = {{"]
    for img, caption in zip(images, captions):
        lines.append(f"    // {caption}")
        for row in img:
            if width == 16:
                lines.append(f"    0x{word(row):04X},  // {row}")
            else:
                lines.append(f"    0x{word(row[:16]):04X}, 0x{word(row[16:]):04X},  // {row}")
    lines.append("};")
    return "\n".join(lines)


def images_cpp():
    parts = [HEADER, '#include "gfx/images.h"\n', "namespace zv {\n", "// clang-format off"]
    left = ship_images(art.LEFT_SHIP, "left ship")
    right = ship_images(art.RIGHT_SHIP, "right ship")
    caps = [f"image {i}: angle {16 * i}" for i in range(16)]
    parts.append(table("std::array<uint16_t, kShipImages * kShipRows> LeftShipSprites", left, caps))
    parts.append("")
    parts.append(table("std::array<uint16_t, kShipImages * kShipRows> RightShipSprites", right, caps))
    parts.append("")
    caps = [f"image {i}: angle {32 * i}" for i in range(8)]
    parts.append(table("std::array<uint16_t, kTorpedoImages * kSmallRows> LeftTorpedoSprites",
                       small_images(art.LEFT_TORPEDO, "left torpedo", 8), caps))
    parts.append("")
    parts.append(table("std::array<uint16_t, kTorpedoImages * kSmallRows> RightTorpedoSprites",
                       small_images(art.RIGHT_TORPEDO, "right torpedo", 8), caps))
    parts.append("")
    parts.append(table("std::array<uint16_t, kBlastFrames * kSmallRows> BlastFrames",
                       small_images(art.BLAST, "blast", None), [f"frame {i}" for i in range(8)]))
    parts.append("")
    frames = [planet_frame(f) for f in range(16)]
    parts.append(table("std::array<uint16_t, kPlanetFrames * kPlanetRows * 2> PlanetFrames", frames,
                       [f"frame {f}" for f in range(16)], width=32))
    parts.append("// clang-format on\n")
    parts.append("}  // namespace zv\n")
    return "\n".join(parts)


def caption(code):
    if 0x21 <= code <= 0x7E:
        ch = chr(code)
        return f"0x{code:02X} '{ch}'" if ch != "\\" else f"0x{code:02X} backslash"
    return f"0x{code:02X}"


def font_cpp():
    cells = font_cells()
    parts = [HEADER, '#include "gfx/images.h"\n', "namespace zv {\n", "// clang-format off"]
    parts.append(table("std::array<uint16_t, kGlyphs * kGlyphRows> Font", cells,
                       [caption(c) for c in range(128)]))
    parts.append("// clang-format on\n")
    parts.append("}  // namespace zv\n")
    return "\n".join(parts)


def title_cpp():
    entries = title_entries()
    if len(entries) != 90:
        raise SystemExit(f"title has {len(entries)} glyphs, not 90")

    def row_of(values, fmt):
        out = []
        for i in range(0, len(values), 10):
            out.append("      " + " ".join(fmt.format(v) + "," for v in values[i:i + 10]))
        return "\n".join(out)

    grid = "\n".join(f"//   {row}" for row in art.TITLE)
    return (HEADER + '\n#include "attract/title_layout.h"\n\nnamespace zv {\n\n'
            "// The word on its 32 x 5 grid ('#' block, 3/1/7/9 the triangle filling the\n"
            "// lower-right, lower-left, upper-left, upper-right half), listed column by\n"
            "// column from the left:\n" + grid + "\n"
            "// clang-format off\n"
            "const TitleLayoutTable TitleLayout = {\n"
            "    {  // code\n" + row_of([e[0] for e in entries], "0x{:02X}") + "\n    },\n"
            "    {  // x\n" + row_of([e[1] for e in entries], "{:3d}") + "\n    },\n"
            "    {  // y\n" + row_of([e[2] for e in entries], "{:3d}") + "\n    },\n"
            "};\n// clang-format on\n\n}  // namespace zv\n")


OUTPUTS = {
    "src/gfx/images.cpp": images_cpp,
    "src/gfx/font.cpp": font_cpp,
    "src/attract/title_layout.cpp": title_cpp,
}


def main():
    check = "--check" in sys.argv[1:]
    stale = []
    for rel, make in OUTPUTS.items():
        text = make()
        path = os.path.join(ROOT, rel)
        old = open(path).read() if os.path.exists(path) else None
        if old != text:
            stale.append(rel)
            if not check:
                with open(path, "w") as f:
                    f.write(text)
    if check and stale:
        print("out of date: " + ", ".join(stale))
        return 1
    for rel in stale:
        print("wrote " + rel)
    return 0


if __name__ == "__main__":
    sys.exit(main())
