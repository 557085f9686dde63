#!/usr/bin/env python3
"""Draws the 18 x 13 language flags of resources/Languages as 24-bit BMP files."""
import struct
import sys
from pathlib import Path

W, H = 18, 13


def write_bmp(path, pixels):
    row_size = (W * 3 + 3) & ~3
    data = bytearray()
    for y in range(H - 1, -1, -1):
        row = bytearray()
        for x in range(W):
            r, g, b = pixels[y][x]
            row += bytes((b, g, r))
        row += b"\0" * (row_size - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    Path(path).write_bytes(header + info + data)


def english():
    blue, white, red = (1, 33, 105), (255, 255, 255), (200, 16, 46)
    px = [[blue] * W for _ in range(H)]
    for y in range(H):
        for x in range(W):
            # Diagonals, then the upright cross on top.
            d1 = abs(x * (H - 1) - y * (W - 1)) <= W - 1
            d2 = abs(x * (H - 1) - (H - 1 - y) * (W - 1)) <= W - 1
            if d1 or d2:
                px[y][x] = white
            if abs(x * (H - 1) - y * (W - 1)) <= (W - 1) // 3 or \
               abs(x * (H - 1) - (H - 1 - y) * (W - 1)) <= (W - 1) // 3:
                px[y][x] = red
            if 7 <= x <= 10 or 5 <= y <= 7:
                px[y][x] = white
            if 8 <= x <= 9 or y == 6:
                px[y][x] = red
    return px


def chinese():
    red, yellow = (222, 41, 16), (255, 222, 0)
    px = [[red] * W for _ in range(H)]
    star = ["..#..", ".###.", "#####", ".###.", ".#.#."]
    for dy, line in enumerate(star):
        for dx, c in enumerate(line):
            if c == "#":
                px[2 + dy][2 + dx] = yellow
    for x, y in ((8, 1), (9, 3), (9, 5), (8, 7)):
        px[y][x] = yellow
    return px


if __name__ == "__main__":
    out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "resources/Languages")
    write_bmp(out / "English.bmp", english())
    write_bmp(out / "Chinese.bmp", chinese())
