#!/usr/bin/env python3
"""Draws the main window's bitmaps and the program's icon into this folder.

Outputs (committed beside this script; run it again after changing a picture):
  130.bmp   the window's skin, 568 x 278, 24 bits a pixel
  131.bmp   the minimise button's image, on the transparent colour
  132.bmp   the About button's image, on the transparent colour
  1003.bmp  the close button's image, on the transparent colour
  128-16.png, 128-24.png, 128-32.png, 128-48.png, 128-256.png   the program's icon

Only the standard library is used, so the pictures can be made anywhere.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

SKIN = (175, 199, 223)
WHITE = (255, 255, 255)
TRANSPARENT = (255, 0, 255)
INK = (0, 0, 127)


def write_bmp(name, width, height, pixel):
    """Writes a 24-bit bottom-up BMP; pixel(x, y) gives (r, g, b) with y from the top."""
    row_bytes = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += bytes(row_bytes - len(row))
        rows.append(bytes(row))
    image = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(image), 0, 0, 14 + len(info))
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(header + info + image)


def write_png(name, width, height, pixel):
    """Writes an 8-bit RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # no filter
        for x in range(width):
            raw += bytes(pixel(x, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    png += chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(png)


def skin(x, y):
    # One white pixel frame round the window's colour.
    if x == 0 or y == 0 or x == 567 or y == 277:
        return WHITE
    return SKIN


def small_image(mask_rows):
    """A bitmap pixel function from rows of text: '#' ink, anything else transparent."""
    def pixel(x, y):
        return INK if mask_rows[y][x] == "#" else TRANSPARENT
    return pixel


# 16 x 14 pictures, drawn as text so that each pixel is chosen on purpose.
MINIMISE = [
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "................",
    "...##########...",
    "...##########...",
    "................",
    "................",
    "................",
]

CLOSE = [
    "................",
    "...##......##...",
    "....##....##....",
    ".....##..##.....",
    "......####......",
    ".......##.......",
    "......####......",
    ".....##..##.....",
    "....##....##....",
    "...##......##...",
    "................",
    "................",
    "................",
    "................",
]

ABOUT = [
    ".....######.....",
    "...##......##...",
    "..#....##....#..",
    ".#.....##.....#.",
    ".#............#.",
    "#......##......#",
    "#......##......#",
    "#......##......#",
    "#......##......#",
    ".#.....##.....#.",
    ".#.....##.....#.",
    "..#..........#..",
    "...##......##...",
    ".....######.....",
]


# The icon's ink: a dark red that reads as a warning on light and dark panels alike.
ICON_RED = (150, 0, 0)


def icon_pixel(size):
    """The program's icon: a dark red Wi-Fi signal (a dot and arcs fanning up from it;
    three, or two at 16 pixels) with an exclamation mark at its right, on a transparent ground,
    smoothed by 4 x 4 samples. The proportions keep every stroke at least one pixel
    wide at 16 pixels."""
    fan_centre = (0.34 * size, 0.88 * size)
    # At 16 pixels three arcs run together; two stay apart.
    arc_radii = (0.24 * size, 0.42 * size, 0.60 * size) if size > 16 else (0.32 * size, 0.60 * size)
    arc_half_width = max(0.06 * size, 0.55)
    dot_radius = max(0.10 * size, 1.0)
    bang_left, bang_right = 0.82 * size, 0.98 * size
    bang_bar = (0.10 * size, 0.64 * size)
    bang_dot = (0.74 * size, 0.90 * size)

    def on_signal(px, py):
        dx = px - fan_centre[0]
        dy = fan_centre[1] - py
        distance = math.hypot(dx, dy)
        if distance <= dot_radius:
            return True
        if dy <= 0 or abs(math.atan2(dx, dy)) > math.radians(45):
            return False
        return any(abs(distance - r) <= arc_half_width for r in arc_radii)

    def on_exclamation(px, py):
        if not bang_left <= px <= bang_right:
            return False
        return bang_bar[0] <= py <= bang_bar[1] or bang_dot[0] <= py <= bang_dot[1]

    def pixel(x, y):
        samples = 4
        covered = 0
        for sy in range(samples):
            for sx in range(samples):
                px = x + (sx + 0.5) / samples
                py = y + (sy + 0.5) / samples
                covered += on_signal(px, py) or on_exclamation(px, py)
        if covered == 0:
            return (0, 0, 0, 0)
        return ICON_RED + (round(255 * covered / samples ** 2),)

    return pixel


def main():
    write_bmp("130.bmp", 568, 278, skin)
    write_bmp("131.bmp", 16, 14, small_image(MINIMISE))
    write_bmp("132.bmp", 16, 14, small_image(ABOUT))
    write_bmp("1003.bmp", 16, 14, small_image(CLOSE))
    # 16, 24 and 32 are the sizes the window and its boxes use; 48 and 256 serve
    # the desktop entry.
    for size in (16, 24, 32, 48, 256):
        write_png("128-%d.png" % size, size, size, icon_pixel(size))


if __name__ == "__main__":
    main()
