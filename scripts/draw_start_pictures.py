#!/usr/bin/env python3
"""Draws the start screen's pictures (abstract shapes and landscapes) into assets/pictures.

Only the standard library is used, so the pictures can be drawn again anywhere:
    python3 scripts/draw_start_pictures.py
"""
import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "pictures")


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            r, g, b = pixel(x, y)
            rows += bytes((max(0, min(255, int(r))), max(0, min(255, int(g))), max(0, min(255, int(b)))))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def ring(x, y, cx, cy, radius, thickness):
    return abs(math.hypot(x - cx, y - cy) - radius) <= thickness / 2


def emblem(x, y, w=233, h=229):
    # Two linked rings over a soft lilac field.
    colour = mix((236, 236, 255), (196, 196, 255), y / h)
    if ring(x, y, w * 0.38, h * 0.5, w * 0.22, 14):
        colour = (0, 0, 128)
    if ring(x, y, w * 0.62, h * 0.5, w * 0.22, 14):
        # Over the first ring in the upper half, under it in the lower: the rings link.
        if y < h * 0.5 or not ring(x, y, w * 0.38, h * 0.5, w * 0.22, 14):
            colour = (128, 0, 0)
    return colour


def landscape_day(x, y, w=561, h=337):
    colour = mix((120, 170, 235), (225, 240, 255), y / (h * 0.6))
    if math.hypot(x - w * 0.78, y - h * 0.22) < 30:
        colour = (255, 215, 90)
    far = h * 0.58 + 22 * math.sin(x / 55.0) + 10 * math.sin(x / 23.0 + 1)
    near = h * 0.72 + 28 * math.sin(x / 80.0 + 2)
    if y > far:
        colour = mix((110, 160, 90), (80, 130, 70), (y - far) / 60)
    if y > near:
        colour = mix((70, 140, 60), (40, 100, 40), (y - near) / (h - near + 1))
    return colour


def landscape_night(x, y, w=561, h=337):
    colour = mix((10, 16, 60), (50, 60, 120), y / (h * 0.55))
    if math.hypot(x - w * 0.25, y - h * 0.2) < 24 and math.hypot(x - w * 0.25 - 10, y - h * 0.2 + 4) >= 20:
        colour = (240, 240, 210)
    for sx, sy in ((60, 40), (170, 25), (300, 60), (380, 30), (450, 80), (520, 45), (240, 95)):
        if abs(x - sx) + abs(y - sy) <= 2:
            colour = (255, 255, 255)
    sea = h * 0.6
    if y > sea:
        wave = 0.5 + 0.5 * math.sin(x / 9.0 + y / 3.0)
        colour = mix((20, 40, 90), (40, 70, 130), wave * (y - sea) / (h - sea))
    return colour


def column_shapes(x, y, w=88, h=350):
    colour = (246, 246, 246)
    cx = w / 2
    if math.hypot(x - cx, y - 55) < 30:
        colour = (200, 60, 60)
    if abs(x - cx) < 28 and abs(y - 145) < 28:
        colour = (60, 120, 200)
    top, bottom = 200, 260
    if top <= y <= bottom and abs(x - cx) <= (y - top) * 0.55:
        colour = (230, 180, 40)
    if abs(x - cx) + abs(y - 310) < 30:
        colour = (70, 160, 90)
    return colour


def column_colours(x, y, w=96, h=350):
    hue = y / h * 6.0
    i = int(hue) % 6
    f = hue - int(hue)
    q, t = 1 - f, f
    r, g, b = [(1, t, 0), (q, 1, 0), (0, 1, t), (0, q, 1), (t, 0, 1), (1, 0, q)][i]
    shade = 0.55 + 0.45 * (1 - abs(x - w / 2) / (w / 2))
    return (r * 255 * shade, g * 255 * shade, b * 255 * shade)


def button(x, y, w=145, h=113):
    colour = mix((192, 192, 255), (128, 128, 255), y / h)
    # An arrow that points on, to the next screen.
    cy = h / 2
    if 30 <= x <= 80 and abs(y - cy) <= 12:
        colour = (0, 0, 128)
    if 75 <= x <= 118 and abs(y - cy) <= (118 - x) * 0.75:
        colour = (0, 0, 128)
    if x < 3 or y < 3 or x >= w - 3 or y >= h - 3:
        colour = (0, 0, 128)
    return colour


PICTURES = [
    ("start_emblem.png", 233, 229, emblem),
    ("start_picture_1.png", 561, 337, landscape_day),
    ("start_picture_2.png", 561, 337, landscape_night),
    ("start_column_left.png", 88, 350, column_shapes),
    ("start_column_right.png", 96, 350, column_colours),
    ("start_button.png", 145, 113, button),
]

if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    for name, width, height, draw in PICTURES:
        write_png(os.path.join(OUT, name), width, height, draw)
        print("drew", name)
