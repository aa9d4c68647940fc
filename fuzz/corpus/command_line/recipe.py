#!/usr/bin/env python3
"""Remakes the seeds: argument lists, words split by 0 bytes (a first word
"_last=NAME" is the environment variable of the environment form)."""
import os

seeds = {
    "list": ["bios.bin", "/d"],
    "add-vga": ["bios.bin", "/vga", "video.rom", "/err"],
    "release": ["bios.bin", "/pci", "release"],
    "extract": ["bios.bin", "/logo", "extract", "/err"],
    "other": ["bios.bin", "/other", "4012:0", "oem.bin"],
    "isa-address": ["bios.bin", "/isa", "isa.rom", "D000:0", "/vga", "v.rom"],
    "group": ["bios.bin", "/group5", "g.bin", "/logo", "l.bmp"],
    "default-files": ["bios.bin", "/cpucode", "/acpitbl", "/epa"],
    "environment-form": ["_last=BIOS.BIN", "/vga", "video.rom"],
    "btvga": ["bios.bin", "/btvga", "vga.rom"],
    "bad-other": ["bios.bin", "/other", "12345:0", "x"],
    "usage": ["bios.bin"],
    "long-options": ["--json", "--dry-run", "--slot", "A", "--output", "x.bin", "bios.bin", "/pci", "extract"],
    "long-values": ["--logo-signature", "ABCD", "--epa-form", "cells", "--", "bios.bin", "/logo", "l.bmp"],
    "extract-all": ["--extract-all", "out", "--verify", "bios.bin", "/d"],
}
here = os.path.dirname(os.path.abspath(__file__))
for name, words in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(b"\0".join(w.encode() for w in words))
