#!/usr/bin/env python3
"""Measures the read-only modes over a whole archive in one process.

The 103 census twins (made by the build's make-twin) are repeated to 10,000
files in one folder (hard links, so the page cache holds 103 images), and
each mode runs once over all of them with --files0-from, pinned to one core.
It prints images per second and the largest resident size, for the whole
archive and for a tenth of it (flat memory: the two agree); images per second
over the 103 twins once each ("first sight": a module met again is not
decoded again, so a repeated archive runs faster than one of all-new
images); and one process per image on the first 300 files, as a script that
calls tolvex per file would see them.

  bench/run-batch-bench.py BUILD [FILES]

BUILD is a release build with the tests (build/cli/tolvex and
build/tests/support/make-twin)."""

import os
import resource
import shutil
import subprocess
import sys
import tempfile
import time

MODES = [["--identify"], ["--json"], ["--identify", "--json"], ["--verify"], ["--list-roms"]]
ONE_CORE = ["taskset", "-c", "0"] if shutil.which("taskset") else []


def peak_kb(pid):
    """The process's peak resident size so far (VmHWM), 0 once it is gone."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def run_batch(tolvex, mode, list_file, cwd):
    """Seconds and peak resident KB of one run over the list. The peak is
    read from /proc while it runs: the rusage of a child counts the memory
    of the Python process it was forked from."""
    start = time.monotonic()
    proc = subprocess.Popen(ONE_CORE + [tolvex] + mode + ["--files0-from=" + list_file],
                            cwd=cwd, stdout=subprocess.DEVNULL)
    peak = 0
    while proc.poll() is None:
        peak = max(peak, peak_kb(proc.pid))
        time.sleep(0.01)
    seconds = time.monotonic() - start
    if proc.returncode not in (0, 1):
        sys.exit("tolvex %s failed (%d)" % (" ".join(mode), proc.returncode))
    return seconds, peak


def run_each(tolvex, mode, names, cwd):
    """Images per second with one process per image."""
    start = time.monotonic()
    for name in names:
        subprocess.run(ONE_CORE + [tolvex] + mode + [name], cwd=cwd,
                       stdout=subprocess.DEVNULL, check=False)
    return len(names) / (time.monotonic() - start)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    files = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    tolvex = os.path.join(build, "cli", "tolvex")
    make_twin = os.path.join(build, "tests", "support", "make-twin")
    with tempfile.TemporaryDirectory() as work:
        twins = os.path.join(work, "twins")
        subprocess.run([make_twin, "--all", twins], check=True)
        sources = sorted(os.path.join(twins, n) for n in os.listdir(twins))
        archive = os.path.join(work, "archive")
        os.mkdir(archive)
        names = []
        for i in range(files):
            name = "%05d-%s" % (i, os.path.basename(sources[i % len(sources)]))
            os.link(sources[i % len(sources)], os.path.join(archive, name))
            names.append(name)
        lists = {}
        for count in (files, files // 10, len(sources)):
            lists[count] = os.path.join(work, "list-%d" % count)
            with open(lists[count], "wb") as out:
                out.write(b"".join(n.encode() + b"\0" for n in names[:count]))
        print("%d files: the %d census twins repeated, %d MB of links to %d MB" %
              (files, len(sources), sum(os.path.getsize(s) for s in sources) * files //
               len(sources) >> 20, sum(os.path.getsize(s) for s in sources) >> 20))
        print("%-18s %10s %10s %12s %8s %12s %13s" %
              ("mode", "images/s", "max RSS", "RSS (1/10)", "s, all", "first sight", "1 proc/image"))
        for mode in MODES:
            run_batch(tolvex, mode, lists[files // 10], archive)  # warm the page cache
            seconds, rss = run_batch(tolvex, mode, lists[files], archive)
            _, rss_tenth = run_batch(tolvex, mode, lists[files // 10], archive)
            # Each twin once: every module is new to the process.
            first, _ = run_batch(tolvex, mode, lists[len(sources)], archive)
            each = run_each(tolvex, mode, names[:300], archive)
            print("%-18s %10.0f %7d KB %9d KB %8.2f %12.0f %13.0f" %
                  (" ".join(mode), files / seconds, rss, rss_tenth, seconds,
                   len(sources) / first, each))


if __name__ == "__main__":
    main()
