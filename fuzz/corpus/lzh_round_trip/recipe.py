#!/usr/bin/env python3
"""Remakes the seeds: inputs the encoder must give back unchanged."""
import os
import random

rng = random.Random(13)
seeds = {
    "empty": b"",
    "one-byte": b"A",
    "text": b"The quick brown fox jumps over the lazy dog.\n" * 40,
    "runs": bytes([0] * 3000 + [0xFF] * 2000 + [0x55] * 700),
    "noise": bytes(rng.randrange(256) for _ in range(3000)),
    "long-matches": (bytes(range(256)) * 4 + b"x") * 12,
    "window-edge": bytes((i * 7) % 251 for i in range(8192 + 300)),
    "mixed": bytes(rng.choice(b"ab") for _ in range(1500)) + bytes(range(256)) * 3,
}
here = os.path.dirname(os.path.abspath(__file__))
for name, body in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(body)
