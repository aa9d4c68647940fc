#!/usr/bin/env python3
"""Writes the seeds of fuzz-microcode: synthesized updates (own CPUIDs and
revisions, valid checksums) laid out as the target reads its input: a flags
byte, the module part's length (16 bits, little endian), the module's data,
then the package file."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def update(cpuid, flags, revision, seed=0, text_date=0x03142025):
    words = [0] * 512
    words[0] = 1
    words[1] = revision
    words[2] = text_date
    words[3] = cpuid
    words[5] = 1
    words[6] = flags
    x = (0x9E3779B9 ^ cpuid ^ (revision << 8) ^ (seed << 24)) & 0xFFFFFFFF
    for i in range(12, 512):
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        words[i] = x
    words[4] = (-sum(words)) & 0xFFFFFFFF
    return struct.pack("<512I", *words)


def text_form(blocks):
    words = struct.unpack("<%dI" % (len(blocks) // 4), blocks)
    lines = ["/* synthesized */"]
    for i in range(0, len(words), 8):
        lines.append(", ".join("0x%08x" % w for w in words[i:i + 8]) + ",")
    return ("\n".join(lines) + "\n; end\n").encode()


def seed(name, flags, module, package):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(bytes([flags]) + struct.pack("<H", len(module)) + module + package)


a08 = update(0x0A51, 0x04, 0x08)
a10 = update(0x0A51, 0x04, 0x10)
b05 = update(0x0B62, 0x10, 0x05)
c01 = update(0x0C73, 0x01, 0x03)
c06 = update(0x0C73, 0x06, 0x07)

seed("seed-replace", 0, a08 + b05, a10)
seed("seed-refuse", 0, a10, a08)
seed("seed-force", 1, a10 + c01, a08)
seed("seed-text", 0, a08, text_form(a10 + b05))
seed("seed-flags", 0, c01 + c06, update(0x0C73, 0x02, 0x09))
seed("seed-empty-module", 0, b"", c01)


def table(slots, entries=None, tail=b""):
    """A module with an offset table: entries 4000xxxxh (by default one per
    slot, the slots back to back after the table), the closing word FFFFh."""
    count = len(slots) if entries is None else len(entries)
    start = 4 * count + 2
    if entries is None:
        entries = [start + 2048 * i for i in range(len(slots))]
    head = b"".join(struct.pack("<I", 0x40000000 | e) for e in entries) + b"\xff\xff"
    return head + b"".join(slots) + tail


empty = bytes(2048)
seed("seed-table-fill", 0, table([empty, empty, a08, b05]), c01)
seed("seed-table-append", 0, table([a08, b05]), a10 + c06)
# Like a real board's: the last entry leads to an update the module's end
# cuts short; no slot is empty, so the add would have to append.
seed("seed-table-cut", 0,
     table([a08, b05], entries=[14, 14 + 2048, 14 + 4096], tail=c06[:912]), c01)
