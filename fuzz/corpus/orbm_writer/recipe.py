#!/usr/bin/env python3
"""Remakes the seeds: width - 1 and height - 1 (16-bit words), a byte whose
low bit picks 16 colours, the colour map (three 16-bit words an entry),
then pixels (repeated to fill the picture)."""
import os
import struct


def seed(width, height, sixteen, pixels=b""):
    entries = 16 if sixteen else 256
    colours = b"".join(struct.pack("<HHH", i * 257, 65535 - i * 257, (i * 4099) & 0xFFFF)
                       for i in range(entries))
    return struct.pack("<HHB", width - 1, height - 1, 1 if sixteen else 0) + colours + pixels


seeds = {
    "one-pixel": seed(1, 1, False, b"\x07"),
    "one-strip": seed(16, 64, False, bytes(range(256))),
    "two-strips": seed(10, 65, False, bytes(range(200))),
    "wide": seed(640, 4, False, bytes(range(256)) * 3),
    "sixteen-odd-width": seed(7, 3, True, bytes(range(16))),
    "sixteen-two-strips": seed(33, 70, True, bytes(range(16)) * 5),
}
here = os.path.dirname(os.path.abspath(__file__))
for f in os.listdir(here):
    if f != "recipe.py":
        os.remove(os.path.join(here, f))
for name, body in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(body)
