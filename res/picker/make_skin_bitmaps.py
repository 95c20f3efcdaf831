#!/usr/bin/env python3
"""Draws the picker's skin bitmaps 230-250 and writes them as 24-bit BMP files.

Run from anywhere; the files land beside this script. The output is committed, so a
build does not need Python. Colours: dark grey frames, a white-to-light-grey gloss,
blue-grey arrow glyphs and dark grip dots.
"""
import os
import struct

DARK = (91, 91, 91)
HEADER_DARK = (90, 90, 90)
WHITE = (255, 255, 255)
LIGHT = (206, 206, 206)
GLYPH = (118, 126, 139)


def lerp(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def ramp(a, b, i, n):
    """Colour i of n steps from a to b (both ends included)."""
    return lerp(a, b, 0 if n <= 1 else i / (n - 1))


def canvas(w, h, colour=WHITE):
    return [[colour] * w for _ in range(h)]


def write_bmp(path, rows):
    h, w = len(rows), len(rows[0])
    stride = (w * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(rows):  # BMP rows go bottom-up
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        pixels += line + bytes(stride - len(line))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def frame(img, colour=DARK):
    h, w = len(img), len(img[0])
    for x in range(w):
        img[0][x] = img[h - 1][x] = colour
    for y in range(h):
        img[y][0] = img[y][w - 1] = colour


def gloss_down(img, x0, x1, y0, y1):
    for y in range(y0, y1):
        c = ramp(WHITE, LIGHT, y - y0, y1 - y0)
        for x in range(x0, x1):
            img[y][x] = c


def gloss_across(img, x0, x1, y0, y1, left, right):
    for x in range(x0, x1):
        c = ramp(left, right, x - x0, x1 - x0)
        for y in range(y0, y1):
            img[y][x] = c


def triangle(img, direction, size=3):
    """A small solid triangle centred in the piece, pointing up/down/left/right.

    The pieces are an even number of pixels across, so each line of the glyph is an
    even number of pixels wide and sits symmetrically about the centre.
    """
    h, w = len(img), len(img[0])
    cx, cy = w // 2, h // 2
    for i in range(size):
        if direction in ("up", "down"):
            y = cy - 2 + i if direction == "up" else cy + 1 - i
            for x in range(cx - 1 - i, cx + 1 + i):
                img[y][x] = GLYPH
        else:
            x = cx - 2 + i if direction == "left" else cx + 1 - i
            for y in range(cy - 1 - i, cy + 1 + i):
                img[y][x] = GLYPH


def header_background():  # 230, 1 x 12
    img = canvas(1, 12)
    img[0][0] = img[11][0] = HEADER_DARK
    for y in range(1, 11):
        # white over the upper half, then fading to light grey
        img[y][0] = WHITE if y <= 5 else ramp(WHITE, LIGHT, y - 5, 6)
    return img


def header_edge(dark_left):  # 231 and 236, 2 x 12
    img = canvas(2, 12)
    for y in range(12):
        g = ramp(WHITE, LIGHT, y, 12)
        img[y] = [HEADER_DARK, g] if dark_left else [g, HEADER_DARK]
    return img


def horz_arrow(direction):  # 240 and 238, 26 x 12
    img = canvas(26, 12)
    gloss_down(img, 1, 25, 1, 11)
    frame(img)
    triangle(img, direction)
    return img


def horz_track():  # 239, 1 x 12
    img = canvas(1, 12)
    img[0][0] = img[11][0] = DARK
    for y in range(1, 11):
        img[y][0] = ramp((171, 171, 171), (240, 240, 240), y - 1, 10)
    return img


def horz_thumb():  # 237, 26 x 12
    img = canvas(26, 12)
    gloss_down(img, 1, 25, 1, 11)
    frame(img)
    for y in (4, 7):
        for x in range(7, 20, 2):
            img[y][x] = DARK
    return img


def vert_top_cap():  # 246, 12 x 11
    img = canvas(12, 11)
    gloss_down(img, 1, 11, 1, 11)
    for x in range(12):
        img[0][x] = DARK
    for y in range(11):
        img[y][0] = img[y][11] = DARK
    return img


def vert_arrow(direction):  # 242 and 245, 12 x 26
    img = canvas(12, 26)
    gloss_across(img, 1, 11, 1, 25, LIGHT, WHITE)  # white on the right
    frame(img)
    triangle(img, direction)
    return img


def vert_track():  # 243, 12 x 1
    img = canvas(12, 1)
    img[0][0] = img[0][11] = DARK
    for x in range(1, 11):
        img[0][x] = ramp((247, 243, 247), (173, 170, 173), x - 1, 10)
    return img


def vert_thumb():  # 244, 12 x 26
    img = canvas(12, 26)
    gloss_across(img, 1, 11, 1, 25, WHITE, LIGHT)  # white on the left
    frame(img)
    for x in (4, 7):
        for y in range(8, 19, 2):
            img[y][x] = DARK
    return img


def vert_bottom_corner():  # 250, 11 x 11
    img = canvas(11, 11)
    gloss_down(img, 0, 10, 0, 10)
    for y in range(11):
        img[y][10] = DARK
    for x in range(11):
        img[10][x] = DARK
    return img


BITMAPS = {
    230: header_background,
    231: lambda: header_edge(True),
    236: lambda: header_edge(False),
    237: horz_thumb,
    238: lambda: horz_arrow("right"),
    239: horz_track,
    240: lambda: horz_arrow("left"),
    242: lambda: vert_arrow("up"),
    243: vert_track,
    244: vert_thumb,
    245: lambda: vert_arrow("down"),
    246: vert_top_cap,
    250: vert_bottom_corner,
}

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for number, draw in BITMAPS.items():
        write_bmp(os.path.join(here, f"{number}.bmp"), draw())
