#!/usr/bin/env python3
"""Remakes the seeds: logo files, well formed and cut short."""
import os
import struct


def logo(width, height, pixel=lambda x, y: (x + y) % 256, tail=b""):
    pixels = bytes(pixel(x, y) for y in range(height) for x in range(width))
    palette = bytes((i * 3 + c) % 64 for i in range(256) for c in range(3))
    return b"ORBM" + struct.pack("<hh", width, height) + pixels + b"RGB " + palette + tail


seeds = {
    "small": logo(8, 4),
    "one-pixel": logo(1, 1),
    "wide": logo(640, 2),
    "tall": logo(2, 130),
    "trailing-bytes": logo(4, 4, tail=b"\x00" * 9),
    "cut-palette": logo(8, 4)[:-100],
    "header-only": b"ORBM" + struct.pack("<hh", 16, 16),
    "negative-size": b"ORBM" + struct.pack("<hh", -1, 4) + b"\x00" * 800,
}
here = os.path.dirname(os.path.abspath(__file__))
for name, body in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(body)
