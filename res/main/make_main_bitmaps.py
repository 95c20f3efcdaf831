#!/usr/bin/env python3
"""Draws the main window's bitmaps and the program's icon into this folder.

Outputs (committed beside this script; run it again after changing a picture):
  130.bmp   the window's skin, 568 x 278, 24 bits a pixel
  131.bmp   the minimise button's image, on the transparent colour
  132.bmp   the About button's image, on the transparent colour
  1003.bmp  the close button's image, on the transparent colour
  128-16.png, 128-32.png, 128-48.png, 128-256.png   the program's icon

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


def icon_pixel(size):
    """The program's icon: white Wi-Fi waves on a blue rounded square, smoothed by 4 x 4 samples."""
    radius = 0.18 * size
    wave_centre = (0.5 * size, 0.74 * size)
    wave_radii = (0.22 * size, 0.36 * size, 0.50 * size)
    wave_half_width = 0.045 * size
    dot_radius = 0.075 * size

    def inside_square(px, py):
        # Rounded square over the whole icon.
        cx = min(max(px, radius), size - radius)
        cy = min(max(py, radius), size - radius)
        return (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2

    def on_wave(px, py):
        dx = px - wave_centre[0]
        dy = wave_centre[1] - py
        distance = math.hypot(dx, dy)
        if distance <= dot_radius:
            return True
        if dy <= 0 or abs(math.atan2(dx, dy)) > math.radians(45):
            return False
        return any(abs(distance - r) <= wave_half_width for r in wave_radii)

    def background(py):
        t = py / size
        top, bottom = (70, 135, 205), (20, 60, 140)
        return tuple(round(a + (b - a) * t) for a, b in zip(top, bottom))

    def pixel(x, y):
        samples = 4
        colour = [0.0, 0.0, 0.0]
        alpha = 0.0
        for sy in range(samples):
            for sx in range(samples):
                px = x + (sx + 0.5) / samples
                py = y + (sy + 0.5) / samples
                if not inside_square(px, py):
                    continue
                c = WHITE if on_wave(px, py) else background(py)
                for i in range(3):
                    colour[i] += c[i]
                alpha += 1
        if alpha == 0:
            return (0, 0, 0, 0)
        return tuple(round(c / alpha) for c in colour) + (round(255 * alpha / samples ** 2),)

    return pixel


def main():
    write_bmp("130.bmp", 568, 278, skin)
    write_bmp("131.bmp", 16, 14, small_image(MINIMISE))
    write_bmp("132.bmp", 16, 14, small_image(ABOUT))
    write_bmp("1003.bmp", 16, 14, small_image(CLOSE))
    for size in (16, 32, 48, 256):
        write_png("128-%d.png" % size, size, size, icon_pixel(size))


if __name__ == "__main__":
    main()
