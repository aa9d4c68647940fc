#!/usr/bin/env python3
"""Remakes the seeds: texts for the /mib document converter."""
import os

seeds = {
    "lines": b"First line\nSecond line\n\nFourth\n",
    "tabs": b"a\tb\tc\n\t\tindented\n" + b"col\t" * 30 + b"\n",
    "long-line": b"x" * 200 + b"\n" + b"y" * 78 + b"\n" + b"z" * 79,
    "no-final-newline": b"one\ntwo",
    "crlf": b"dos\r\nlines\r\n",
    "stop-byte": b"before\n\xffafter\n",
    "zero-bytes": b"a\x00b\n\x00\n",
    "odd-lengths": b"a\nbb\nccc\ndddd\n",
    "many-lines": b"".join(b"%d\n" % i for i in range(3000)),
}
here = os.path.dirname(os.path.abspath(__file__))
for name, body in seeds.items():
    with open(os.path.join(here, name), "wb") as f:
        f.write(body)
