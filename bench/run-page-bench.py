#!/usr/bin/python3
"""The browser page's figures, in Debian's chromium (headless): the size of
tolvex.html, how long it takes to be ready, how long a 256 KB image takes
to be listed once dropped, and how long each action takes on a 512 KB image
(from the click until every panel shows the new image). Medians of a few
tries; the table goes to standard output.

bench/run-page-bench.py BUILD_DIR   (a build with -DTOLVEX_WEB=ON)
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAGE = os.path.join(BUILD, "wasm", "web", "tolvex.html")
TRIES = 5


def browser():
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    options.add_argument("--headless=new")
    options.add_argument("--window-size=1280,1000")
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def idle(driver):
    time.sleep(0.02)
    while driver.execute_script("return (document.body.dataset.busy || '0') !== '0'"):
        time.sleep(0.005)


def timed(driver, start_script, *args):
    """Milliseconds from start_script (run in the page) until the page is
    idle, measured by the page's own clock."""
    driver.execute_script("window.benchStart = performance.now();" + start_script, *args)
    idle(driver)
    return driver.execute_script("return performance.now() - window.benchStart")


def drop(driver, path):
    """Drops a file on the page and gives the milliseconds until the module
    table shows it, and until every panel does."""
    driver.execute_script("""
        let input = document.getElementById('bench-file');
        if (!input) { input = document.createElement('input'); input.type = 'file';
          input.id = 'bench-file'; input.hidden = true; document.body.append(input); }
        input.value = '';""")
    driver.find_element(By.ID, "bench-file").send_keys(path)
    listed = driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        const body = document.querySelector('#modules tbody');
        const start = performance.now();
        window.benchStart = start;
        new MutationObserver((_, o) => { o.disconnect(); done(performance.now() - start); })
          .observe(body, {childList: true});
        const data = new DataTransfer();
        data.items.add(document.getElementById('bench-file').files[0]);
        document.getElementById('drop').dispatchEvent(
          new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true}));""")
    idle(driver)
    return listed, driver.execute_script("return performance.now() - window.benchStart")


def click(driver, css):
    return timed(driver, "document.querySelector(arguments[0]).click();", css)


def row_button(stored_name, label):
    return ("Array.from(document.querySelectorAll('#modules tbody tr')).find((r) => "
            "r.cells[2].textContent === '%s').querySelector('button[aria-label^=\"%s\"]').click();"
            % (stored_name, label))


def choose(driver, input_id, path):
    driver.find_element(By.ID, input_id).send_keys(path)


def chosen(driver, input_id, path):
    """Milliseconds from choosing a file (an action of its own) until idle."""
    driver.execute_script("window.benchStart = performance.now();")
    choose(driver, input_id, path)
    idle(driver)
    return driver.execute_script("return performance.now() - window.benchStart")


def median(values):
    return statistics.median(values)


def main():
    scratch = tempfile.mkdtemp()
    twin = os.path.join(scratch, "image-002.bin")
    big = os.path.join(scratch, "big512k.bin")
    subprocess.run([os.path.join(BUILD, "tests/support/make-twin"), "image-002", twin], check=True)
    subprocess.run([os.path.join(BUILD, "bench/page-bench-image"),
                    os.path.join(SOURCE, "samples/logo.bmp"), big], check=True)
    rom = os.path.join(scratch, "NIC9.ROM")
    subprocess.run([os.path.join(BUILD, "cli/tolvex"), "--slot", "A", "--output", rom, big, "/pci",
                    "extract"], check=True, capture_output=True)
    rows = [("tolvex.html", "%.2f MB (%d bytes)" % (os.path.getsize(PAGE) / 1e6, os.path.getsize(PAGE)),
             "at most 1.5 MB")]

    ready = []
    for _ in range(TRIES):
        driver = browser()
        driver.get("file://" + PAGE)
        while not driver.execute_script("return document.body.dataset.ready === '1'"):
            time.sleep(0.01)
        ready.append(float(driver.execute_script("return document.body.dataset.readyMs")))
        driver.quit()
    rows.append(("page ready (from navigation)", "%.0f ms" % median(ready), "within 1 s"))

    driver = browser()
    driver.get("file://" + PAGE)
    while not driver.execute_script("return document.body.dataset.ready === '1'"):
        time.sleep(0.01)
    for name, path in (("sample.bin", os.path.join(SOURCE, "samples/sample.bin")),
                       ("census twin image-002", twin)):
        listed, whole = zip(*[drop(driver, path) for _ in range(TRIES)])
        rows.append(("256 KB %s dropped: table shown" % name, "%.0f ms" % median(listed),
                     "within 100 ms"))
        rows.append(("256 KB %s dropped: every panel" % name, "%.0f ms" % median(whole), ""))

    actions = {}
    for _ in range(TRIES):
        drop(driver, big)
        steps = [
            ("release PCI ROM[D]", lambda: timed(driver, row_button("NIC3.ROM", "Release"))),
            ("undo", lambda: click(driver, "#undo")),
            ("extract VGA ROM", lambda: timed(driver, row_button("VIDEO.ROM", "Extract"))),
            ("add a PCI ROM", lambda: (choose(driver, "rom-file", rom),
                                       click(driver, "#rom-form button[type=submit]:not([name])"))[1]),
            ("logo shown before writing", lambda: (choose(driver, "logo-file",
                                                          os.path.join(SOURCE, "samples/logo.bmp")),
                                                   click(driver, "#logo-form button[type=submit]"))[1]),
            ("logo accepted", lambda: click(driver, "#logo-accept")),
            ("remove a microcode update", lambda: timed(driver,
                "document.querySelector('#updates button[aria-label^=\"Remove\"]').click();")),
            ("rewrite checksums", lambda: click(driver, "#checksums")),
            ("compare with the 256 KB twin", lambda: chosen(driver, "diff-file", twin)),
            ("download with what changed", lambda: click(driver, "#save")),
        ]
        for label, step in steps:
            actions.setdefault(label, []).append(step())
    driver.quit()
    for label, values in actions.items():
        rows.append(("512 KB image: " + label, "%.0f ms" % median(values), "within 500 ms"))

    width = max(len(r[0]) for r in rows)
    print("%-*s  %-24s  %s" % (width, "figure", "measured (median of %d)" % TRIES, "goal"))
    for name, value, goal in rows:
        print("%-*s  %-24s  %s" % (width, name, value, goal))


if __name__ == "__main__":
    main()
