#!/usr/bin/env python3
"""Remakes the seeds: one option byte, then a small uncompressed BMP (one with a
board's own tag in place of "BM")."""
import os
import struct


def bmp(width, height, bits, colours, pixel):
    row = (width * bits + 31) // 32 * 4
    table = b"".join(bytes(c) for c in colours)
    offset = 54 + len(table)
    data = bytearray(row * height)
    for y in range(height):
        at = (height - 1 - y) * row
        for x in range(width):
            v = pixel(x, y)
            if bits == 8:
                data[at + x] = v
            else:
                data[at + x // 2] |= v << 4 if x % 2 == 0 else v
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835,
                       len(colours), 0)
    return header + info + table + bytes(data)


def grey_ramp(n):
    return [(i * 255 // (n - 1), 80, 255 - i * 255 // (n - 1), 0) for i in range(n)]


def tagged(body, tag=b"\x20\x01"):
    return tag + body[2:]


seeds = {
    "logo256_small": (0x00, bmp(24, 6, 8, grey_ramp(40), lambda x, y: (x + y * 5) % 40)),
    "logo256_full_width": (0x01, bmp(640, 2, 8, grey_ramp(100), lambda x, y: x % 100)),
    "epa16": (0x00, bmp(20, 5, 4, [(0, 0, 0, 0), (255, 0, 0, 0), (130, 130, 130, 130)]
                        + grey_ramp(13), lambda x, y: (x * 3 + y) % 16)),
    "logo16_options": (0x61, bmp(12, 3, 4, grey_ramp(16), lambda x, y: x)),
    "epa16_widest": (0x00, bmp(6432, 1, 4, grey_ramp(16), lambda x, y: x % 16)),
    "tagged256": (0x00, tagged(bmp(13, 4, 8, grey_ramp(200), lambda x, y: (x * 7 + y) % 200))),
}
here = os.path.dirname(os.path.abspath(__file__))
for name, (options, body) in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(bytes([options]) + body)
