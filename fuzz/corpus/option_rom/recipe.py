#!/usr/bin/env python3
"""Remakes the seeds: option ROMs well formed and broken in one way each."""
import os
import struct


def rom(blocks, file_bytes=None, pcir=b"PCIR", pointer=0x1C, class_code=0x030000, sum_error=0):
    declared = blocks * 512
    size = max(declared, file_bytes or 0, pointer + 24)
    body = bytearray((i * 7 + 3) % 251 for i in range(size))
    body[0:3] = bytes([0x55, 0xAA, blocks])
    struct.pack_into("<H", body, 0x18, pointer)
    body[pointer:pointer + 4] = pcir
    struct.pack_into("<HHHHB", body, pointer + 4, 0x1D0F, 0x7A21, 0, 24, 0)
    body[pointer + 13:pointer + 16] = class_code.to_bytes(3, "little")
    struct.pack_into("<HHBB", body, pointer + 16, blocks, 1, 0, 0x80)
    if declared:
        body[declared - 1] = (-sum(body[:declared - 1])) % 256
    body[0x40] = (body[0x40] + sum_error) % 256
    return bytes(body[:file_bytes or len(body)])


seeds = {
    "vga": rom(4),
    "network": rom(2, class_code=0x020000),
    "no-pci-data": rom(2, pcir=b"XXXX"),
    "size-zero": rom(0, file_bytes=1024),
    "size-past-file": rom(16, file_bytes=2048),
    "bad-sum": rom(1, sum_error=0x5A),
    "pointer-at-end": rom(1, file_bytes=1024, pointer=0x1F0),
    "short": rom(1)[:0x20],
}
here = os.path.dirname(os.path.abspath(__file__))
for name, body in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(body)
