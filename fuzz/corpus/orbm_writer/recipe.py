#!/usr/bin/env python3
"""Remakes the seeds: width and height words, 768 palette bytes, pixels."""
import os
import struct


def seed(width, height, pixels=b""):
    palette = bytes((i * 5 + c * 21) % 64 for i in range(256) for c in range(3))
    return struct.pack("<HH", width - 1, height - 1) + palette + pixels


seeds = {
    "one-pixel": seed(1, 1, b"\x07"),
    "one-strip": seed(16, 64, bytes(range(256))),
    "two-strips": seed(10, 65, bytes(range(200))),
    "wide": seed(640, 4, bytes(range(256)) * 3),
    "bright-palette": struct.pack("<HH", 7, 7) + b"\xff" * 768 + b"\x01\x02",
}
here = os.path.dirname(os.path.abspath(__file__))
for name, body in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(body)
