#!/usr/bin/env python3
"""Remakes the seeds: logo files of every form, well formed and cut short."""
import os
import struct


def logo(width, height, pixel=lambda x, y: (x + y) % 256, tail=b""):
    pixels = bytes(pixel(x, y) for y in range(height) for x in range(width))
    palette = bytes((i * 3 + c) % 64 for i in range(256) for c in range(3))
    return b"ORBM" + struct.pack("<hh", width, height) + pixels + b"RGB " + palette + tail


def bare_sixteen(width, height):
    rows = bytes((i * 37) % 251 for i in range(4 * ((width + 7) // 8) * height))
    return b"QZBM" + struct.pack("<hh", width, height) + rows


def tagged_bmp(width, height, tag=b"\x20\x01"):
    row = (width + 3) // 4 * 4
    table = bytes((i + c) % 256 for i in range(256) for c in (0, 1, 2, 3))
    pixels = bytes((x * 5 + y) % 256 for y in range(height) for x in range(row))
    size = 54 + len(table) + len(pixels)
    header = tag + struct.pack("<IHHI", size, 0, 0, 54 + len(table))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + table + pixels


seeds = {
    "small": logo(8, 4),
    "one-pixel": logo(1, 1),
    "wide": logo(640, 2),
    "tall": logo(2, 130),
    "trailing-bytes": logo(4, 4, tail=b"\x00" * 9),
    "cut-palette": logo(8, 4)[:-100],
    "header-only": b"ORBM" + struct.pack("<hh", 16, 16),
    "negative-size": b"ORBM" + struct.pack("<hh", -1, 4) + b"\x00" * 800,
    "sixteen-without-palette": bare_sixteen(21, 9),
    "tagged-bmp": tagged_bmp(13, 5),
}
here = os.path.dirname(os.path.abspath(__file__))
for name, body in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(body)
